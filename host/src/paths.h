// Where the host finds its modules and its settings: beside it in the build tree, and where the
// system keeps them when installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The folder of the running program.
std::filesystem::path ExecutableFolder();

// The folder of libTULVA.so and KoPRE.exe: beside the host in the build tree, else
// <exe>/../lib/sistema-evaluacion/.
std::filesystem::path DefaultModules();

// Who gives a settings file.
enum class Layer {
  Option,   // --settings
  Build,    // the demonstration settings beside the host in the build tree
  User,     // $XDG_CONFIG_HOME/evaluacion/suite.ini
  Machine,  // $XDG_CONFIG_DIRS/evaluacion/suite.ini (/etc/xdg), then /etc/sistema-evaluacion/suite.ini
            // (<prefix>/etc/... under a prefix not named usr)
  Shipped,  // <prefix>/share/sistema-evaluacion/suite.ini, the defaults of the package
};
// Its Spanish name, as --settings-info shows it.
const char* LayerName(Layer layer);

struct SettingsFile {
  Layer layer;
  std::filesystem::path path;
};

// The environment that decides the user's folders.
struct Environment {
  std::optional<std::string> configHome;  // XDG_CONFIG_HOME
  std::optional<std::string> dataHome;    // XDG_DATA_HOME
  std::optional<std::string> stateHome;   // XDG_STATE_HOME
  std::optional<std::string> home;        // HOME
  std::optional<std::string> configDirs;  // XDG_CONFIG_DIRS
  static Environment Current();
};

struct Places {
  bool installed = false;                 // no demonstration settings beside the host
  std::vector<SettingsFile> settings;     // nearest first: each key comes from the first that has it
  // The user's folders for the suite (<XDG folder>/evaluacion); empty when neither the variable
  // (an absolute path) nor HOME is known.
  std::filesystem::path configFolder;
  std::filesystem::path dataFolder;
  std::filesystem::path stateFolder;
  std::filesystem::path machineFolder;    // installed only
};

// The settings files and folders of a host in `exeFolder`. In the build tree the settings are the
// option's file or else the demonstration settings, alone; installed they are, nearest first, the
// option's file, the user's, the machine's (each absolute folder of XDG_CONFIG_DIRS, /etc/xdg when
// it is unset or empty, then the suite's own folder) and the package's defaults.
Places FindPlaces(const std::filesystem::path& exeFolder, const std::filesystem::path& option,
                  const Environment& environment);

}  // namespace host
