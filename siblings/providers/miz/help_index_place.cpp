/*
 * Chooses the path of the help index and says in words why it can't be used. A path from the
 * settings wins and is returned without touching the disk's folders; otherwise the user's data
 * folder is worked out, made absolute and created if missing. Failures come back as text in the
 * result, with errno values worded by FileErrorReason, so the caller has to look at the problem
 * before writing.
 */
#include "help_index_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "classlib/ini_class.h"
#include "classlib/whole_file.h"

namespace fs = std::filesystem;

namespace miz {
namespace {

std::optional<fs::path> ConfiguredPath(const INIClass* settings) {
  if (settings == nullptr) return std::nullopt;
  const auto value = settings->Fetch("Ayuda", "Indice");
  // A value of only spaces or tabs counts as not configured, so the user's data folder is used
  // instead.
  if (!value || value->find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  fs::path path(*value);
  // With settings in /etc/app/a.ini, the value ayuda/i.txt gives /etc/app/ayuda/i.txt, whatever
  // the working directory is.
  if (path.is_relative()) path = fs::path(settings->Origin("Ayuda", "Indice")).parent_path() / path;
  return path;
}

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty when neither is known.
fs::path UserDataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share";
  return {};
}

// Falls back to the path as given when the working directory can't be read. Normalizing is purely
// textual: /a/b/../c becomes /a/c without looking at links.
fs::path Absolute(const fs::path& path) {
  std::error_code ignored;
  const fs::path absolute = fs::absolute(path, ignored);
  return absolute.empty() ? path : absolute.lexically_normal();
}

// Creates each missing folder of `folder` for the user alone (0700), as the user's data folders
// are meant to be; folders that exist keep their mode.
std::error_code CreatePrivateFolders(const fs::path& folder) {
  fs::path walked;
  for (const auto& part : folder) {
    walked /= part;
    // EEXIST is the normal case for the upper folders, starting with the root itself, so the walk
    // goes on.
    if (::mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  // EEXIST also comes from a plain file of that name, so only this check proves that the last part
  // is a folder.
  std::error_code error;
  if (!fs::is_directory(folder, error)) return error ? error : std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace

std::string FileErrorReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return "no hay permiso";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "es una carpeta";
    case EEXIST: return "ya existe";
    case ELOOP: return "hay demasiados enlaces en la ruta";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se ha agotado la cuota de disco";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case EBUSY: return "esta en uso";
    case EXDEV: return "esta en otro sistema de archivos";
    case EIO: return "error de entrada y salida";
    default: return wholefile::SystemReason(error);
  }
}

HelpIndexPlace FindHelpIndexPlace(const INIClass* settings) {
  if (auto configured = ConfiguredPath(settings)) return {Absolute(*configured), {}};

  const fs::path dataHome = UserDataHome();
  // The path is filled in even on failure; the problem text is what marks it as unusable.
  if (dataHome.empty()) return {"indice-ayuda.txt", "no se conoce la carpeta de datos del usuario (faltan XDG_DATA_HOME y HOME)"};
  const fs::path folder = Absolute(dataHome / "evaluacion");
  const std::error_code error = CreatePrivateFolders(folder);
  if (error) return {folder / "indice-ayuda.txt", "no se pudo crear la carpeta " + folder.string() + " (" + FileErrorReason(error.value()) + ")"};
  return {folder / "indice-ayuda.txt", {}};
}

}  // namespace miz
