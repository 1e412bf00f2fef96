// Many menus at once, and many launches from one: every thread ends, nothing is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using menu_test::MenuTest;
namespace Field = TULVA::treeapp::Field;

using Load = MenuTest;

TEST_F(Load, SixteenMenusOnSixteenThreadsShareNothing) {
  std::vector<rt::ThreadNumber> menus;
  std::uint8_t responses[16] = {};
  for (int i = 0; i < 16; ++i) {
    // The index is captured by value because the loop goes on changing it, while the array is
    // shared and each thread writes only its own element. The response is read on the menu's own
    // thread, after the menu returns.
    menus.push_back(rt::Start([&responses, i] {
      TULVA::TREEAPP();
      responses[i] = RD71::GLOBALRESPONSE.Get();
    }, 0, "menu"));
    ASSERT_NE(menus.back(), 0);
  }
  Settle();
  std::vector<rt::WindowId> windows;
  for (const auto& shot : display->OpenWindows()) {
    if (shot->name == "Tulva001") windows.push_back(shot->id);
  }
  ASSERT_EQ(windows.size(), 16u);
  // Each acts on its own tree: expand one, search in another, launch from a third...
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // Even positions expand their tree and odd ones leave it collapsed, so one menu's change
    // showing in another would break the level check below.
    if (i % 2 == 0) display->Press(windows[i], Field::Button7);
    display->Choose(windows[i], Field::List1, 5);
  }
  Settle();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto shot = display->Latest(windows[i]);
    EXPECT_EQ(shot->Control(Field::List1)->rows.size(), 36u);
    // A negative level marks a collapsed entry: row 1 reads 1 in windows 0, 2, 4 and -1 in 1, 3,
    // 5.
    EXPECT_EQ(shot->Control(Field::List1)->rows[0].level, i % 2 == 0 ? 1 : -1);
  }
  EXPECT_EQ(doubles::CallsTo("DUNF:SLCHEVE").size(), 16u);
  EXPECT_EQ(Notifications().size(), 16u);
  for (const auto id : windows) display->Close(id);
  // Waiting for each thread's end comes before reading the responses, since a menu stores its own
  // only after its window closes.
  for (const auto thread : menus) EXPECT_TRUE(rt::WaitForEnd(thread, menu_test::Patience));
  for (const auto response : responses) EXPECT_EQ(response, 2);
}

TEST_F(Load, AThousandLaunchesFromOneMenuEndEveryThread) {
  OpenMenu();
  Press(Field::Button7);
  for (int i = 0; i < 1000; ++i) {
    display->Choose(window, Field::List1, 19);  // "Factores de Evaluacion": Dunf:SlcFTE
    // Waits after launches 100, 200 and so on to 1000, so at most a hundred choices are queued
    // under one bounded wait.
    if (i % 100 == 99) Settle();
  }
  Settle();
  EXPECT_EQ(doubles::CallsTo("DUNF:SLCFTE").size(), 1000u);
  const auto started = doubles::StartedThreads();
  EXPECT_EQ(started.size(), 1000u);
  for (const auto thread : started) ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience));
}

}  // namespace
