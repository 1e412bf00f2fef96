// The settings a host benchmark runs the host with, in a scratch folder of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bench {

// A folder "<name>-<pid>" in the temporary folder with the benchmark's policy, settled (older than
// the two seconds in which the security service reads a policy again at every question), its
// suite.ini with a users file of its own, where user BANCO has `password` at the least hash cost (so
// that a start measured is not the deliberate cost of checking a password), and cerrar.script.
// Empty when the users file cannot be written.
std::optional<std::filesystem::path> HostSettings(const std::string& name, const std::string& password);

}  // namespace bench
