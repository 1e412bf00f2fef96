/*
 * Judges from stat information whether accounts other than the effective user and root could
 * change a file or a folder of programs, and words the first failing test as a Spanish message.
 * Both entry points run the same sequence: stat the path, test its owner, then its write bits. The
 * file check goes on to the folder that holds the file. An empty optional means no test found a
 * problem.
 */
#include "trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include "classlib/whole_file.h"

namespace host {
namespace {

std::string Owner(const struct stat& info) { return std::to_string(info.st_uid); }

// The effective user counts, not the real one, since file access is decided with its rights.
bool TrustedOwner(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

// Others, or a group with anybody but the owner in it, may write it.
bool OthersWrite(const struct stat& info) {
  if ((info.st_mode & S_IWOTH) != 0) return true;
  // Group write alone is not enough to refuse: mode 0664 passes when GroupIsOwnersAlone accepts
  // the group, while 0666 has already failed above.
  return (info.st_mode & S_IWGRP) != 0 && !wholefile::GroupIsOwnersAlone(info.st_uid, info.st_gid);
}

}  // namespace

std::optional<std::string> FileTrustProblem(std::string_view what, const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const std::string name = std::string(what) + " " + path.string();
  if (!TrustedOwner(info)) {
    return name + " es del usuario numero " + Owner(info) +
           " (debe ser de quien ejecuta el programa o del administrador)";
  }
  if (OthersWrite(info)) {
    return "otros usuarios de la maquina pueden escribir en " + name + " (quite la escritura del grupo y de los demas)";
  }
  // A bare file name has an empty parent path, which stat would reject, so the current folder
  // stands for it.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0) {
    return "no se puede examinar la carpeta " + folder.string() + " de " + name + ": " + wholefile::SystemReason(errno);
  }
  if (!TrustedOwner(place)) {
    return "la carpeta " + folder.string() + " de " + name + " es del usuario numero " + Owner(place) +
           ", que puede poner otro archivo en su lugar";
  }
  // Mode 0777 fails and 1777 passes.
  if ((place.st_mode & S_IWOTH) != 0 && (place.st_mode & S_ISVTX) == 0) {
    return "cualquier usuario de la maquina puede reemplazar " + name + ": su carpeta " + folder.string() +
           " admite escritura de todos sin el bit pegajoso";
  }
  return std::nullopt;
}

std::optional<std::string> ProgramFolderTrustProblem(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  const std::string name = "la carpeta de programas " + folder.string();
  if (!TrustedOwner(info)) {
    return name + " es del usuario numero " + Owner(info) +
           " (debe ser de quien ejecuta el programa o del administrador)";
  }
  if (OthersWrite(info)) {
    return "otros usuarios de la maquina pueden escribir en " + name + " y poner en ella los programas que se inician";
  }
  return std::nullopt;
}

}  // namespace host
