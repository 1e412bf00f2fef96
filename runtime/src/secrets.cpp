#include "runtime/secrets.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/text.h"

namespace rt {
namespace {

struct SecretRegistry {
  std::mutex mutex;
  std::vector<std::string> values;
  std::vector<std::string> shown;  // each value as valid UTF-8 shows it (ValidUtf8), same order
  std::vector<std::string> masks{std::string(SecretMask)};  // what a mask leaves in a text
};

SecretRegistry& Secrets() {
  static auto* registry = new SecretRegistry;  // outlives every thread that reports
  return *registry;
}

}  // namespace

void AddSecret(std::string value) {
  if (value.empty()) return;
  auto& registry = Secrets();
  std::lock_guard lock(registry.mutex);
  auto& values = registry.values;
  if (std::find(values.begin(), values.end(), value) != values.end()) return;
  registry.shown.push_back(ValidUtf8(value));
  values.push_back(std::move(value));
}

void RemoveSecret(std::string_view value) {
  auto& registry = Secrets();
  std::lock_guard lock(registry.mutex);
  auto& values = registry.values;
  for (std::size_t i = 0; i < values.size();) {
    if (values[i] != value) {
      ++i;
      continue;
    }
    // The registry's copies are overwritten before their memory goes back.
    explicit_bzero(values[i].data(), values[i].size());
    explicit_bzero(registry.shown[i].data(), registry.shown[i].size());
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
    registry.shown.erase(registry.shown.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::string MaskSecrets(std::string_view text) { return MaskSecrets(text, SecretMask); }

void AddMask(std::string mask) {
  if (mask.empty()) return;
  auto& registry = Secrets();
  std::lock_guard lock(registry.mutex);
  if (std::find(registry.masks.begin(), registry.masks.end(), mask) == registry.masks.end()) {
    registry.masks.push_back(std::move(mask));
  }
}

namespace {

// Every stretch that any occurrence of any secret covers is masked, found in the text as given;
// overlapping occurrences merge into one mask, so that no part of a secret shows beside another
// that overlaps it, and no mask is ever searched for secrets. A mask that an earlier pass left in
// the text is not searched either (a password "s" would find itself in "<secret>"), unless a
// secret runs across its edge: then the text there may be the secret's, and all of it is masked.
std::string MaskWith(std::string_view text, std::string_view mask, bool asUtf8) {
  using Range = std::pair<std::size_t, std::size_t>;  // [begin, end)
  std::vector<Range> found;
  std::vector<Range> masks;
  {
    auto& registry = Secrets();
    std::lock_guard lock(registry.mutex);
    for (const auto& secret : asUtf8 ? registry.shown : registry.values) {
      for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
        found.emplace_back(at, at + secret.size());
      }
    }
    if (found.empty()) return std::string(text);
    const auto markMasks = [&](std::string_view word) {
      for (auto at = text.find(word); !word.empty() && at != std::string_view::npos; at = text.find(word, at + word.size())) {
        masks.emplace_back(at, at + word.size());
      }
    };
    for (const auto& word : registry.masks) markMasks(word);
    if (std::find(registry.masks.begin(), registry.masks.end(), mask) == registry.masks.end()) markMasks(mask);
  }
  const auto within = [](const Range& inner, const Range& outer) { return outer.first <= inner.first && inner.second <= outer.second; };
  const auto overlap = [](const Range& a, const Range& b) { return a.first < b.second && b.first < a.second; };
  std::vector<bool> clean(masks.size(), true);
  for (const auto& occurrence : found) {
    for (std::size_t m = 0; m < masks.size(); ++m) {
      if (overlap(occurrence, masks[m]) && !within(occurrence, masks[m])) clean[m] = false;
    }
  }
  std::vector<Range> covered;
  for (const auto& occurrence : found) {
    bool inACleanMask = false;
    for (std::size_t m = 0; m < masks.size() && !inACleanMask; ++m) inACleanMask = clean[m] && within(occurrence, masks[m]);
    if (!inACleanMask) covered.push_back(occurrence);
  }
  if (covered.empty()) return std::string(text);
  std::sort(covered.begin(), covered.end());

  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < covered.size();) {
    const auto begin = covered[i].first;
    auto end = covered[i].second;
    for (++i; i < covered.size() && covered[i].first < end; ++i) end = std::max(end, covered[i].second);
    out.append(text.substr(done, begin - done));
    out.append(mask);
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string MaskSecrets(std::string_view text, std::string_view mask) { return MaskWith(text, mask, false); }

std::string MaskSecretsInUtf8(std::string_view text) {
  // Most texts are ASCII, valid as they stand: no copy before the mask.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? MaskWith(text, SecretMask, true) : MaskWith(ValidUtf8(text), SecretMask, true);
}

}  // namespace rt
