// A fixture that opens the menu on a runtime thread of its own against the sibling doubles and
// acts on it through the headless display. Every wait is bounded.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "doubles/call_log.h"
#include "doubles/siblings.h"
#include "module/tulva.h"
#include "runtime/display.h"
#include "runtime/events.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "suite/data.h"
#include "treeapp/tree_app.h"
#include "testsupport/headless.h"
#include "testsupport/rows.h"

namespace menu_test {

constexpr auto Patience = std::chrono::seconds(10);
namespace Field = TULVA::treeapp::Field;
using testsupport::Levels;

// The user of most cases: admitted to everything, one right. The security service's record and
// the suite's variables hold different users and groups, and every identity a value of its own, so
// that each value that reaches a sibling can be traced to the field it was taken from.
inline void SetUser() {
  WOX::USUARIO.Set("wox.jperez");
  WOX::APLICACION.Set("RRHH");
  WOX::GRUPO.Set("SEGU");
  WOX::CNFOPCION.Set("3.2");
  WOX::PASO.Set("S");
  WOX::A_ADI.Set(1);
  GLO::USUARIO.Set("JPEREZ");
  GLO::PASSWORD.Set("clave-de-prueba");
  GLO::GRUPO.Set("EVAL");
  GLO::COMPANIA.Set("ACME");
}

class MenuTest : public testsupport::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    doubles::ResetSiblings();
    SetUser();
    starts = rt::SubscribeThreads(&doubles::RecordStart);
    ASSERT_TRUE(rt::WaitUntilIdle(Patience));
    rt::TakePending();
    doubles::ClearCalls();
  }

  void TearDown() override {
    CloseMenu();
    for (const rt::ThreadNumber thread : doubles::StartedThreads()) EXPECT_TRUE(rt::WaitForEnd(thread, Patience));
    starts.Release();
    rt::TakePending();
  }

  // Opens the menu and waits until it has started and handled all that it was sent.
  void OpenMenu(std::uint8_t request = 0) {
    menuThread = rt::Start(
        [this, request] {
          RD71::GLOBALREQUEST.Get() = request;
          TULVA::TREEAPP();
          response = RD71::GLOBALRESPONSE.Get();
          requestAfter = RD71::GLOBALREQUEST.Get();
        },
        0, "menu");
    ASSERT_NE(menuThread, 0);
    Settle();
    for (const auto& shot : display->OpenWindows()) {
      if (shot->thread == menuThread && shot->name == "Tulva001") window = shot->id;
    }
  }

  // Waits until every runtime thread has handled all that it was sent.
  void Settle() { ASSERT_TRUE(rt::WaitUntilIdle(Patience)) << "a thread is still busy"; }

  void CloseMenu() {
    if (menuThread == 0) return;
    if (window != 0) display->Close(window);
    EXPECT_TRUE(rt::WaitForEnd(menuThread, Patience)) << "the menu did not end";
    menuThread = 0;
    window = 0;
  }

  std::shared_ptr<const rt::WindowSnapshot> Shot() const { return display->Latest(window); }
  const rt::ControlSnapshot& Control(rt::FieldNo field) const {
    latest = Shot();
    return *latest->Control(field);
  }
  std::vector<std::string> Texts() const { return testsupport::RowTexts(Control(Field::List1)); }

  // Each user action, then a wait until it has been handled.
  void Choose(long row) { display->Choose(window, Field::List1, row), Settle(); }
  void Press(rt::FieldNo field) { display->Press(window, field), Settle(); }
  void Type(rt::FieldNo field, std::string text) { display->Type(window, field, std::move(text)), Settle(); }
  void Key(rt::KeyCode key) { display->PressKey(window, key), Settle(); }

  // The notifications that thread 1 (the test's thread) has received since the last call.
  std::vector<rt::Notification> Notifications() {
    std::vector<rt::Notification> found;
    for (const auto& event : rt::TakePending()) {
      if (event.code == rt::Event::Notify) found.push_back(event.notification);
    }
    return found;
  }

  rt::Subscription starts;  // the threads started, for RecordStart
  rt::ThreadNumber menuThread = 0;
  rt::WindowId window = 0;
  std::uint8_t response = 255;
  std::uint8_t requestAfter = 255;
  mutable std::shared_ptr<const rt::WindowSnapshot> latest;
};

// The names of the calls in the log, in order, for the kinds given.
inline std::vector<std::string> CallNames(const std::vector<std::string>& kinds) {
  std::vector<std::string> names;
  for (const auto& call : doubles::Calls()) {
    for (const auto& kind : kinds) {
      if (call.what == kind) names.push_back(call.what + (call.arguments.empty() ? "" : " " + call.arguments.back()));
    }
  }
  return names;
}

}  // namespace menu_test
