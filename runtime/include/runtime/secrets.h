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
// `text` with every stretch that registered secrets cover replaced by SecretMask: overlapping
// occurrences become one mask.
std::string MaskSecrets(std::string_view text);
// The same with a mask of the caller's (the error manager shows "****").
std::string MaskSecrets(std::string_view text, std::string_view mask);
// Registers a mask of a caller's, so that a text it already masked is never searched there again:
// a text masked twice is masked once, over its original characters only.
void AddMask(std::string mask);
// `text` as valid UTF-8 (ValidUtf8), masked with each secret in that same form: a secret matches
// whole characters only, so the result is valid UTF-8 and no replacement of a bad byte can form a
// secret after the mask. For writers that show only valid UTF-8 (the JSON lines).
std::string MaskSecretsInUtf8(std::string_view text);

}  // namespace rt
