// Where the host looks for its settings and keeps the user's files: the build tree's own
// settings alone, or, installed, the option's file, the user's, the machine's and the package's
// defaults, nearest first; the user's folders from the XDG variables or under HOME.
#include "paths.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::Layer;

// Runs host::FindPlaces over a table of program folders, options and environments, and compares
// its whole result: the installed flag, the ordered settings files with their layers, and the
// user's three folders. The fixture builds a scratch folder with a settings file in it, and each
// row that starts in that folder writes it as a marker, because the table is made without knowing
// the scratch path. The marker is replaced both in the program folder handed to FindPlaces and in
// the expected paths, so the two sides agree. The other rows are compared as plain text, and the
// fixture creates none of the files they name.
struct PlacesCase {
  const char* label;
  const char* exe;     // "{build}" is a folder with settings/suite.ini beside the program
  const char* option;  // --settings, "" when not given
  // Filled by position: the config, data and state variables, then HOME, then the colon-separated
  // list of the machine's config folders. A row may stop early, and the members left out keep
  // their defaults.
  host::Environment environment;
  bool installed;
  // Order and length both count, since the whole list is compared at once.
  std::vector<std::pair<Layer, std::string>> settings;  // nearest first
  // These include the suite's own subfolder: a config variable of "/x/conf" is expected as
  // "/x/conf/evaluacion".
  std::string config, data, state;                    // the user's folders, "" when unknown
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of PlacesCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const PlacesCase& c, std::ostream* out) { *out << c.label; }

class FindPlaces : public testing::TestWithParam<PlacesCase> {
 protected:
  // The folder has to exist before the file is written into it. The content is a bare section
  // header because the test compares paths and never a setting's value.
  void SetUp() override {
    fs::create_directories(build_ / "settings");
    testsupport::WriteFile(build_ / "settings" / "suite.ini", "[Sesion]\n");
  }
  // With a scratch folder of /tmp/a, "{build}/settings/suite.ini" becomes
  // "/tmp/a/settings/suite.ini". Text without the marker comes back unchanged, so every row can go
  // through here.
  std::string Expand(std::string text) const {
    const std::string marker = "{build}";
    // Replaces the first marker alone; a second one in the same text would stay as it is.
    if (const auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), build_.string());
    return text;
  }
  // Has to be declared before build_: members are initialised in the order of their declaration,
  // and build_ reads its path from this one.
  testsupport::ScratchFolder scratch_{"lugares"};
  const fs::path build_ = scratch_.Path();
};

TEST_P(FindPlaces, GivesTheFilesNearestFirstAndTheUsersFolders) {
  const auto& c = GetParam();
  // The option is passed as written, without expanding, so a row can't use the marker there.
  const auto places = host::FindPlaces(Expand(c.exe), c.option, c.environment);
  EXPECT_EQ(places.installed, c.installed);
  // Flattened to pairs of layer and text so that the two lists compare with one ==. As text, a
  // doubled or a trailing slash would show up as a difference.
  std::vector<std::pair<Layer, std::string>> got;
  for (const auto& file : places.settings) got.emplace_back(file.layer, file.path.string());
  std::vector<std::pair<Layer, std::string>> expected;
  for (const auto& [layer, path] : c.settings) expected.emplace_back(layer, Expand(path));
  EXPECT_EQ(got, expected);
  // A folder that is unknown is an empty path, whose text equals the "" in the row.
  EXPECT_EQ(places.configFolder.string(), c.config);
  EXPECT_EQ(places.dataFolder.string(), c.data);
  EXPECT_EQ(places.stateFolder.string(), c.state);
}

// The three empty optionals are variables that are not set, which is different from set to "". The
// rows that use this expect the folders under HOME and, when installed, /etc/xdg as the machine's
// folder.
const host::Environment OnlyHome{std::nullopt, std::nullopt, std::nullopt, "/home/eva"};
// HOME is set here too, so these rows show that the variables win over it: /x/datos/evaluacion and
// not /home/eva/.local/share/evaluacion.
const host::Environment AllSet{"/x/conf", "/x/datos", "/x/estado", "/home/eva"};

// The installed rows pin how the prefix is found: /opt/se/bin gives /opt/se/etc and /opt/se/share,
// but a prefix ending in usr keeps its etc beside it, so /srv/raiz/usr/bin gives /srv/raiz/etc and
// /srv/raiz/usr/share. In the build tree an option's file replaces the tree's own, while installed
// it only goes first. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPlaces,
    testing::Values(
        PlacesCase{"build_tree", "{build}", "", OnlyHome, false,
                   {{Layer::Build, "{build}/settings/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"},
        PlacesCase{"build_tree_option", "{build}", "/tmp/otra.ini", AllSet, false,
                   {{Layer::Option, "/tmp/otra.ini"}}, "/x/conf/evaluacion", "/x/datos/evaluacion",
                   "/x/estado/evaluacion"},
        PlacesCase{"installed_usr", "/usr/bin", "", OnlyHome, true,
                   {{Layer::User, "/home/eva/.config/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/usr/share/sistema-evaluacion/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"},
        PlacesCase{"installed_elsewhere_option_xdg", "/opt/se/bin", "/tmp/mia.ini", AllSet, true,
                   {{Layer::Option, "/tmp/mia.ini"},
                    {Layer::User, "/x/conf/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/opt/se/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/opt/se/share/sistema-evaluacion/suite.ini"}},
                   "/x/conf/evaluacion", "/x/datos/evaluacion", "/x/estado/evaluacion"},
        PlacesCase{"installed_under_another_usr", "/srv/raiz/usr/bin", "", OnlyHome, true,
                   {{Layer::User, "/home/eva/.config/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/srv/raiz/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/srv/raiz/usr/share/sistema-evaluacion/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"},
        // A relative XDG folder is no folder at all: HOME's default stands.
        PlacesCase{"relative_xdg_ignored", "/usr/bin", "", {"conf", "", "estado", "/home/eva"}, true,
                   {{Layer::User, "/home/eva/.config/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/usr/share/sistema-evaluacion/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"},
        // Without HOME and the variables the user has no folders, and no file of their own.
        PlacesCase{"no_home", "/usr/bin", "", {std::nullopt, std::nullopt, "/x/estado", std::nullopt}, true,
                   {{Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/usr/share/sistema-evaluacion/suite.ini"}},
                   "", "", "/x/estado/evaluacion"},
        // The machine's XDG folders come before the suite's own, in their order; an empty or a
        // relative entry is skipped.
        PlacesCase{"xdg_config_dirs", "/usr/bin", "",
                   {std::nullopt, std::nullopt, std::nullopt, "/home/eva", "/srv/xdg1::rel/xdg:/srv/xdg2/"}, true,
                   {{Layer::User, "/home/eva/.config/evaluacion/suite.ini"},
                    {Layer::Machine, "/srv/xdg1/evaluacion/suite.ini"},
                    {Layer::Machine, "/srv/xdg2/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/usr/share/sistema-evaluacion/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"},
        PlacesCase{"xdg_config_dirs_empty", "/usr/bin", "", {std::nullopt, std::nullopt, std::nullopt, "/home/eva", ""},
                   true,
                   {{Layer::User, "/home/eva/.config/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/xdg/evaluacion/suite.ini"},
                    {Layer::Machine, "/etc/sistema-evaluacion/suite.ini"},
                    {Layer::Shipped, "/usr/share/sistema-evaluacion/suite.ini"}},
                   "/home/eva/.config/evaluacion", "/home/eva/.local/share/evaluacion",
                   "/home/eva/.local/state/evaluacion"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
