// Secrets the process knows (a user's password): every path that writes or carries text out of
// the runtime masks them.
#pragma once

#include <string>
#include <string_view>

namespace rt {

constexpr std::string_view SecretMask = "<secret>";

// Registers a value to mask from now on; an empty value is ignored.
void AddSecret(std::string value);
void RemoveSecret(std::string_view value);
// `text` with every registered secret replaced by SecretMask.
std::string MaskSecrets(std::string_view text);

}  // namespace rt
