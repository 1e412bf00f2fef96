// The user's password goes into the administration program's command line and nowhere else: no
// snapshot, message box, error report, log line or call to another module holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/error_class.h"
#include "menu_fixture.h"
#include "module/module_objects.h"
#include "runtime/program.h"

namespace {

using menu_test::MenuTest;
namespace Field = TULVA::treeapp::Field;

constexpr const char* Password = "Pw-7f3a-unica";

using Password_ = MenuTest;

TEST_F(Password_, AppearsInNoSnapshotBoxReportLogOrCall) {
  GLO::PASSWORD.Set(Password);
  std::vector<std::string> log;
  ErrorClass* errors = TULVA::ModuleErrorManager();
  ASSERT_NE(errors, nullptr);
  errors->SetLog([&](std::string_view line) { log.emplace_back(line); });
  const std::string folder = rt::ProgramFolder();
  rt::SetProgramFolder("/nonexistent-tulva-folder");

  OpenMenu();
  std::vector<std::string> rendered;
  auto keep = [&] { rendered.push_back(rt::HeadlessDisplay::Render(*Shot())); };
  keep();
  Choose(1);  // the administration program: its start fails here and is reported
  keep();
  Choose(2);
  Type(Field::loc_find, "no-existe");
  keep();
  Key(rt::Key::AltF12);
  Key(rt::Key::AltF11);
  Press(Field::Button7);
  Choose(36);
  keep();
  CloseMenu();

  rt::SetProgramFolder(folder);
  errors->SetLog(nullptr);
  EXPECT_GE(log.size(), 2u);  // the two failed starts
  for (const auto& text : rendered) EXPECT_EQ(text.find(Password), std::string::npos) << text;
  for (const auto& line : log) EXPECT_EQ(line.find(Password), std::string::npos) << line;
  for (const auto& box : display->Messages()) {
    EXPECT_EQ(box.text.find(Password), std::string::npos) << box.text;
    EXPECT_EQ(box.caption.find(Password), std::string::npos) << box.caption;
  }
  for (const auto& call : doubles::Calls()) {
    for (const auto& argument : call.arguments) EXPECT_EQ(argument.find(Password), std::string::npos) << call;
    if (call.menu) {
      for (const auto& entry : *call.menu) {
        EXPECT_EQ(std::string(entry.TEXTO.View()).find(Password), std::string::npos);
        EXPECT_EQ(std::string(entry.PROCEDIMIENTO.View()).find(Password), std::string::npos);
      }
    }
  }
}

}  // namespace
