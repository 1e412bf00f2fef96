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

namespace {

// Every stretch that any occurrence of any secret covers is masked, found in the text as given;
// overlapping occurrences merge into one mask, so that no part of a secret shows beside another
// that overlaps it, and no mask is ever searched for secrets.
std::string MaskWith(std::string_view text, std::string_view mask, bool asUtf8) {
  std::vector<std::pair<std::size_t, std::size_t>> covered;  // [begin, end)
  {
    auto& registry = Secrets();
    std::lock_guard lock(registry.mutex);
    for (const auto& secret : asUtf8 ? registry.shown : registry.values) {
      for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
        covered.emplace_back(at, at + secret.size());
      }
    }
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
