#include "frame.h"

#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using host::Happening;
using host::Procedure;
using host::desktop::Frame;
using Kind = Happening::Kind;

using Rows = std::vector<std::pair<long, std::string>>;

Rows AsRows(const std::vector<Procedure>& procedures) {
  Rows rows;
  for (const auto& p : procedures) rows.emplace_back(p.thread, p.name);
  return rows;
}

struct Fixture {
  std::vector<Procedure> running;
  int shows = 0;
  int finishes = 0;
  std::vector<int> signalled;
  Frame frame;

  Fixture()
      : frame({.running = [this] { return running; },
               .showMenu = [this] { ++shows; },
               .finish = [this] {
                 ++finishes;
                 return 7;
               }}) {
    QObject::connect(&frame, &Frame::finished, [this](int code) { signalled.push_back(code); });
    frame.show();
    frame.activateWindow();
  }
};

struct Step {
  Happening happening;
  std::vector<Procedure> running;   // what the session says runs after it
  std::vector<Procedure> listed;    // what the frame lists then
};

struct ListCase {
  const char* name;
  std::vector<Step> steps;
};

class Listing : public ::testing::TestWithParam<ListCase> {};

TEST_P(Listing, ShowsTheRunningProcedures) {
  Fixture f;
  int step = 0;
  for (const auto& s : GetParam().steps) {
    f.running = s.running;
    f.frame.Apply(s.happening);
    EXPECT_EQ(AsRows(f.frame.Listed()), AsRows(s.listed)) << "paso " << step;
    ++step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Happenings, Listing,
    ::testing::Values(
        ListCase{"LaunchedThenEnded",
                 {{{Kind::MenuStarted, 0, false}, {}, {}},
                  {{Kind::ProcedureLaunched, 5, false}, {{5, "DUNF:SLCHEPA"}}, {{5, "DUNF:SLCHEPA"}}},
                  {{Kind::ProcedureLaunched, 6, false},
                   {{5, "DUNF:SLCHEPA"}, {6, "MIZ:BRWTHY"}},
                   {{5, "DUNF:SLCHEPA"}, {6, "MIZ:BRWTHY"}}},
                  {{Kind::ThreadEnded, 5, true}, {{6, "MIZ:BRWTHY"}}, {{6, "MIZ:BRWTHY"}}},
                  {{Kind::ThreadEnded, 6, true}, {}, {}}}},
        // A thread the menu announced is listed even before the session knows its name.
        ListCase{"AnnouncedBeforeKnown",
                 {{{Kind::ProcedureLaunched, 9, false}, {}, {{9, ""}}},
                  {{Kind::None, 0, false}, {{9, "KEB:BRWOFIOHAV"}}, {{9, "KEB:BRWOFIOHAV"}}},
                  {{Kind::ThreadEnded, 9, false}, {}, {}}}},
        // The hide button announces thread 0: nothing to list.
        ListCase{"HiddenWithoutThread", {{{Kind::ProcedureLaunched, 0, false}, {}, {}}}},
        // Procedures started while the menu stays up are listed as well.
        ListCase{"NotAnnounced", {{{Kind::None, 0, false}, {{4, "PIRDA:BRWBAT"}}, {{4, "PIRDA:BRWBAT"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, ShowMenuByMouseAndKeyboard) {
  Fixture f;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.frame));
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().remove('&'), "Mostrar menu");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(f.shows, 1);
  QTest::keyClick(&f.frame, Qt::Key_M, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.shows == 2; }, 5000)) << f.shows;
}

TEST(Frame, AMenuThatEndedCannotBeShown) {
  Fixture f;
  f.frame.Apply({Kind::MenuEnded, 3, false});
  auto* button = f.frame.findChild<QPushButton*>("mostrarMenu");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
}

TEST(Frame, ClosingEndsTheRunOnceWithItsCode) {
  Fixture f;
  EXPECT_TRUE(f.frame.close());
  EXPECT_EQ(f.finishes, 1);
  EXPECT_EQ(f.signalled, std::vector<int>{7});
  EXPECT_TRUE(f.frame.Finished());
  EXPECT_EQ(f.frame.ExitCode(), 7);
  f.frame.show();
  f.frame.close();
  EXPECT_EQ(f.finishes, 1);
  EXPECT_EQ(f.signalled.size(), 1u);
}

TEST(Frame, TheQuitButtonCloses) {
  Fixture f;
  auto* quit = f.frame.findChild<QPushButton*>("salir");
  ASSERT_NE(quit, nullptr);
  QTest::mouseClick(quit, Qt::LeftButton);
  EXPECT_EQ(f.finishes, 1);
  EXPECT_FALSE(f.frame.isVisible());
}

}  // namespace
