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
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
}

void RemoveSecret(std::string_view value) {
  auto& registry = Secrets();
  std::lock_guard lock(registry.mutex);
  auto& values = registry.values;
  const auto gone = std::remove(values.begin(), values.end(), value);
  // The registry's copy is overwritten before its memory goes back.
  for (auto it = gone; it != values.end(); ++it) explicit_bzero(it->data(), it->size());
  values.erase(gone, values.end());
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
    for (const auto& value : registry.values) {
      const std::string secret = asUtf8 ? ValidUtf8(value) : value;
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

std::string MaskSecretsInUtf8(std::string_view text) { return MaskWith(ValidUtf8(text), SecretMask, true); }

}  // namespace rt
