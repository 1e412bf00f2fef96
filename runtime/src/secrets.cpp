#include "runtime/secrets.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace rt {
namespace {
std::mutex secretsMutex;
std::vector<std::string>& Secrets() {
  static auto* secrets = new std::vector<std::string>;  // outlives every thread that reports
  return *secrets;
}
}  // namespace

void AddSecret(std::string value) {
  if (value.empty()) return;
  std::lock_guard lock(secretsMutex);
  auto& secrets = Secrets();
  if (std::find(secrets.begin(), secrets.end(), value) != secrets.end()) return;
  secrets.push_back(std::move(value));
  // Longer secrets first, so that one holding another is masked whole.
  std::stable_sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void RemoveSecret(std::string_view value) {
  std::lock_guard lock(secretsMutex);
  auto& secrets = Secrets();
  secrets.erase(std::remove(secrets.begin(), secrets.end(), value), secrets.end());
}

std::string MaskSecrets(std::string_view text) {
  std::string out(text);
  std::lock_guard lock(secretsMutex);
  for (const auto& secret : Secrets()) {
    for (auto at = out.find(secret); at != std::string::npos; at = out.find(secret, at + SecretMask.size())) {
      out.replace(at, secret.size(), SecretMask);
    }
  }
  return out;
}

}  // namespace rt
