// What the desktop says when the machine has no screen for it (rt::HasScreen), and how its
// windows are known to the desktop around them.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace host::desktop {

constexpr std::string_view NoScreenMessage =
    "evaluacion: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): use --terminal para el menu en el "
    "terminal o --headless --script GUION para el modo sin pantalla.";

// The launcher's name without ".desktop" (and its StartupWMClass): a dock matches the windows to
// the launcher by it.
constexpr const char* DesktopFileName = "evaluacion";

// The windows' icon: the launcher's own, installed under the prefix beside the host's folder; in
// the build tree, the copy beside the host. Empty when neither is there.
inline std::filesystem::path IconFile(const std::filesystem::path& hostFolder) {
  std::error_code error;
  for (const auto& candidate : {hostFolder.parent_path() / "share/icons/hicolor/scalable/apps/evaluacion.svg",
                                hostFolder / "evaluacion.svg"}) {
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

}  // namespace host::desktop
