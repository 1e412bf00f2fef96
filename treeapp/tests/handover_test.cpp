// What the start-up hands the window object and the module's error manager, and gives back at the
// end: the procedure's name while the menu runs, this thread's request record, the module's error
// manager, toolbar and translator, and the alert keys in the order they are registered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/error_class.h"
#include "classlib/levels.h"
#include "menu_fixture.h"
#include "module/module_objects.h"
#include "treeapp/tree_window.h"

namespace {

using menu_test::MenuTest;
namespace Field = TULVA::treeapp::Field;

using HandOver = MenuTest;

TEST_F(HandOver, TheStartUpNamesTheProcedureAndGivesTheObjectItsPartsTheEndUnnamesIt) {
  ErrorClass* const errors = TULVA::ModuleErrorManager();
  ASSERT_NE(errors, nullptr);
  errors->SetProcedureName("Anfitrion:Principal");
  std::string named, afterKill;
  bool ownRecord = false, moduleErrors = false, ownToolbar = false, moduleTranslator = false;
  const rt::ThreadNumber thread = rt::Start(
      [&] {
        TULVA::treeapp::TreeApp app;
        app.PrepareWindow();
        TULVA::treeapp::TreeWindowClass object(app);
        if (object.Init() != Level::CarryOn) return;
        named = errors->ProcedureName();
        ownRecord = object.VCRRequest == &RD71::VCRREQUEST.Get();
        moduleErrors = object.Errors == errors;
        ownToolbar = object.Toolbar() == &app.Toolbar;
        moduleTranslator = TULVA::ModuleTranslator && object.Translator() == &*TULVA::ModuleTranslator;
        object.Kill();
        afterKill = errors->ProcedureName();
      },
      0, "partes");
  ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience)) << "the start-up and shutdown did not end";
  EXPECT_EQ(named, "Tulva:TreeApp");
  EXPECT_TRUE(ownRecord) << "not this thread's VCRREQUEST";
  EXPECT_TRUE(moduleErrors) << "not the module's error manager";
  EXPECT_TRUE(ownToolbar);
  EXPECT_TRUE(moduleTranslator);
  EXPECT_EQ(afterKill, "");  // the procedure has ended
}

// Alt+F12 first, then Alt+F11, then the class library's own keys.
TEST_F(HandOver, TheHotKeysAreAlertedBeforeTheClassLibrarysOwn) {
  OpenMenu();
  const auto& alerts = Shot()->alerts;
  ASSERT_GE(alerts.size(), 3u);
  EXPECT_EQ(alerts[0], rt::Key::AltF12);
  EXPECT_EQ(alerts[1], rt::Key::AltF11);
  EXPECT_THAT(alerts, ::testing::Contains(rt::Key::Esc));
}

}  // namespace
