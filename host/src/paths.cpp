/*
 * Works out from the program's folder, the --settings option and the environment which settings
 * files apply and in what order. Environment::Current and ExecutableFolder ask the system;
 * FindPlaces combines their results and itself looks only for settings/suite.ini beside the
 * program. That one look decides between a build tree, with a single settings file, and an
 * installed host, with a list from nearest to farthest. Session opens the files.
 */
#include "paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "suite/menu_host.h"

namespace host {
namespace {

// The error code keeps this from throwing: a path that is missing or cannot be examined is simply
// not a file.
bool IsFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  // Resolves symbolic links, so a host started through a link still finds the folder of the real
  // program.
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path DefaultModules() {
  const auto here = ExecutableFolder();
  if (IsFile(here / MenuHost::ModuleFile)) return here;
  // From /usr/bin this gives /usr/lib/sistema-evaluacion. Whether the module is there is not
  // checked.
  return (here.parent_path() / "lib" / "sistema-evaluacion").lexically_normal();
}

const char* LayerName(Layer layer) {
  switch (layer) {
    case Layer::Option: return "opcion --settings";
    case Layer::Build: return "demostracion";
    case Layer::User: return "usuario";
    case Layer::Machine: return "maquina";
    case Layer::Shipped: return "por omision del paquete";
  }
  return "?";
}

Environment Environment::Current() {
  const auto get = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // The values fill the structure by position and all have the same type, so a changed order would
  // compile and mix up the folders.
  return {get("XDG_CONFIG_HOME"), get("XDG_DATA_HOME"), get("XDG_STATE_HOME"), get("HOME"), get("XDG_CONFIG_DIRS")};
}

namespace {

// A base folder of the user: the variable when it holds an absolute path (a relative one is
// ignored), else the default under HOME.
std::filesystem::path UserFolder(const std::optional<std::string>& variable, const std::optional<std::string>& home,
                                 const std::filesystem::path& underHome) {
  // An empty variable is not an absolute path either, so it falls back to HOME like an unset one.
  if (variable && std::filesystem::path(*variable).is_absolute()) {
    return (std::filesystem::path(*variable) / "evaluacion").lexically_normal();
  }
  if (home && std::filesystem::path(*home).is_absolute()) {
    return (std::filesystem::path(*home) / underHome / "evaluacion").lexically_normal();
  }
  return {};
}

// The machine's configuration folders of the base-directory rules, most important first; a
// relative entry is no folder at all.
std::vector<std::filesystem::path> ConfigDirs(const std::optional<std::string>& variable) {
  // The default replaces only an unset or empty list; one that holds nothing but relative entries
  // gives no folders.
  const std::string list = variable && !variable->empty() ? *variable : std::string("/etc/xdg");
  std::vector<std::filesystem::path> folders;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = std::min(list.find(':', start), list.size());
    const std::filesystem::path folder = list.substr(start, end - start);
    if (folder.is_absolute()) folders.push_back((folder / "evaluacion").lexically_normal());
    // For "/a:b:/c" the pieces start at 0, 3 and 5, "b" is dropped, and start becomes 8, past the
    // size of 7. Capping `end` at the size matters: npos + 1 would be 0 and start the list again.
    start = end + 1;
  }
  return folders;
}

}  // namespace

Places FindPlaces(const std::filesystem::path& exeFolder, const std::filesystem::path& option,
                  const Environment& environment) {
  Places places;
  places.configFolder = UserFolder(environment.configHome, environment.home, ".config");
  places.dataFolder = UserFolder(environment.dataHome, environment.home, ".local/share");
  places.stateFolder = UserFolder(environment.stateHome, environment.home, ".local/state");
  const auto beside = exeFolder / "settings" / "suite.ini";
  places.installed = !IsFile(beside);
  if (!places.installed) {
    // In the build tree the option replaces the demonstration file instead of being laid over it.
    places.settings.push_back(option.empty() ? SettingsFile{Layer::Build, beside} : SettingsFile{Layer::Option, option});
    return places;
  }
  const auto prefix = exeFolder.parent_path().lexically_normal();
  // Beside a usr folder (/usr: /etc) the machine's files are in its sibling etc; under any other
  // prefix, in <prefix>/etc. The installation puts them there alike.
  const auto etc = prefix.filename() == "usr" ? prefix.parent_path() / "etc" : prefix / "etc";
  // From /usr/bin this is /etc/sistema-evaluacion; from /opt/x/bin it is
  // /opt/x/etc/sistema-evaluacion.
  places.machineFolder = etc / "sistema-evaluacion";
  if (!option.empty()) places.settings.push_back({Layer::Option, option});
  if (!places.configFolder.empty()) places.settings.push_back({Layer::User, places.configFolder / "suite.ini"});
  for (const auto& folder : ConfigDirs(environment.configDirs)) places.settings.push_back({Layer::Machine, folder / "suite.ini"});
  places.settings.push_back({Layer::Machine, places.machineFolder / "suite.ini"});
  places.settings.push_back({Layer::Shipped, prefix / "share" / "sistema-evaluacion" / "suite.ini"});
  return places;
}

}  // namespace host
