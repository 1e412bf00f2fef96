// The one loader of the suite's modules: a library by path, entry points by exported name, and a
// Spanish report of what is missing.
#include "suite/module_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "suite/menu_host.h"

namespace {

namespace fs = std::filesystem;

// The modules are looked for in the folder that holds the host program.
const fs::path Modules = fs::path(HOST_PROGRAM).parent_path();

// Turns a refusal into text to compare: the message of a runtime_error, or "(nada)" when nothing
// was thrown. An exception of another type passes through and fails the test.
std::string Refusal(const std::function<void()>& act) {
  try {
    act();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nada)";
}

TEST(ModuleLibrary, FindsTheMenusEntriesByName) {
  auto library = suite::ModuleLibrary::Open(Modules / MenuHost::ModuleFile);
  ASSERT_NE(library.Handle(), nullptr);
  EXPECT_EQ(library.Path(), Modules / MenuHost::ModuleFile);
  for (const char* name : {MenuHost::InitEntry, MenuHost::TreeAppEntry, MenuHost::KillEntry}) {
    EXPECT_NE(library.Find(name), nullptr) << name;
  }
  // Two names, two addresses.
  EXPECT_NE(library.Find(MenuHost::InitEntry), library.Find(MenuHost::KillEntry));
  // Find answers a missing name with null, while Need must throw a message with the path and the
  // name.
  EXPECT_EQ(library.Find("TULVA:NOEXISTE"), nullptr);
  const auto path = (Modules / MenuHost::ModuleFile).string();
  EXPECT_EQ(Refusal([&] { library.Need<void (*)()>("TULVA:NOEXISTE"); }),
            "El modulo " + path + " no exporta TULVA:NOEXISTE.");
  library.Close();
  EXPECT_EQ(library.Handle(), nullptr);
  // After Close a lookup must give null, even for a name that was found before.
  EXPECT_EQ(library.Find(MenuHost::InitEntry), nullptr);
}

TEST(ModuleLibrary, ALibraryThatIsNotThereIsRefusedByName) {
  const auto missing = Modules / "libNOEXISTE.so";
  const auto why = Refusal([&] { suite::ModuleLibrary::Open(missing); });
  // Only the start is compared; the reason after the last colon is left open.
  EXPECT_EQ(why.rfind("No se puede cargar el modulo " + missing.string() + ": ", 0), 0u) << why;
}

}  // namespace
