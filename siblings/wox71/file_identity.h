// What tells one state of a file from another without reading it: which file the name leads to,
// its size and its change times to the nanosecond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace security_service {

struct FileIdentity {
  bool exists = false;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;
  std::uint32_t owner = 0;  // who may have written it, and who else may
  std::uint32_t mode = 0;
  std::uint32_t group = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity Identify(const std::string& path);
// The identity of an open file (a descriptor opened with O_PATH will do).
FileIdentity IdentifyOpen(int descriptor);
// Whether two identities name the same file (or both none): device and inode.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// Whether a file of this identity may still change without its identity changing: its times are
// too close to now for the clock that stamps them to tell a later write apart.
bool MayChangeUnseen(const FileIdentity& identity);

// Why a policy file is not to be believed (its owner is neither the caller nor root, others may
// write it, or anybody may put another file in its folder); nothing when it is.
std::optional<std::string> TrustProblem(const std::string& path, const FileIdentity& identity);

// The largest policy file read.
inline constexpr std::size_t MaxPolicySize = 16u * 1024u * 1024u;

// The whole content of a regular file of at most MaxPolicySize bytes; nothing otherwise.
std::optional<std::string> ReadWhole(const std::string& path);

}  // namespace security_service
