// Where a window comes back in the next run: kept by its layout name in the state folder, clamped
// to the screen, and nothing taken from a doubtful line.
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <cstdlib>

#include <algorithm>

#include "display_fixture.h"
#include "qtdisplay/dialog_units.h"
#include "window_places.h"

namespace qtdisplay::testing {
namespace {

TEST(WindowPlaces, AreClampedIntoTheScreenKeepingTheirSizeWhereItFits) {
  const QRect screen(0, 0, 800, 600);
  const struct {
    const char* name;
    QRect place;
    QRect expected;
  } cases[] = {
      {"inside", {100, 50, 300, 200}, {100, 50, 300, 200}},
      {"pastTheRight", {700, 50, 300, 200}, {500, 50, 300, 200}},
      {"pastTheBottom", {100, 500, 300, 200}, {100, 400, 300, 200}},
      {"aboveAndLeft", {-50, -20, 300, 200}, {0, 0, 300, 200}},
      {"tooBig", {10, 10, 1000, 700}, {0, 0, 800, 600}},
      {"onAnotherScreen", {2000, 1500, 300, 200}, {500, 400, 300, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampedInto(c.place, screen), c.expected) << c.name;
}

// The file and what a bad line in it does: nothing, the window comes up where it would.
TEST(WindowPlaces, AreKeptInTheStateFolderAndADoubtfulLineIsNoPlace) {
  const QString file = WindowPlacesFile();
  ASSERT_TRUE(file.startsWith(qEnvironmentVariable("XDG_STATE_HOME"))) << file.toStdString();
  ASSERT_TRUE(file.endsWith(QStringLiteral("/evaluacion/ventanas.ini")));
  KeepPlace(QStringLiteral("Tulva001"), {QRect(30, 40, 333, 562), QPoint(1, 20)});
  KeepPlace(QStringLiteral("Otra001"), {QRect(5, 6, 70, 80), QPoint(4, 24)});
  EXPECT_EQ(KeptPlace(QStringLiteral("Tulva001")), (Place{QRect(30, 40, 333, 562), QPoint(1, 20)}));
  EXPECT_EQ(KeptPlace(QStringLiteral("Otra001")), (Place{QRect(5, 6, 70, 80), QPoint(4, 24)}));
  EXPECT_EQ(KeptPlace(QStringLiteral("Nunca001")), std::nullopt);
  // Only the place, no size: the window keeps the size it opens with.
  KeepPlace(QStringLiteral("Solo001"), {QRect(7, 8, 0, 0), QPoint(1, 20)});
  EXPECT_EQ(KeptPlace(QStringLiteral("Solo001")), (Place{QRect(7, 8, 0, 0), QPoint(1, 20)}));
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("ventanas/Otra001/ancho"), QStringLiteral("mucho"));
    settings.setValue(QStringLiteral("ventanas/Tulva001/alto"), -5);
  }
  EXPECT_EQ(KeptPlace(QStringLiteral("Otra001")), std::nullopt);
  EXPECT_EQ(KeptPlace(QStringLiteral("Tulva001")), std::nullopt);
  // A frame that would put the window outside itself, or one past any window manager's.
  KeepPlace(QStringLiteral("Marco001"), {QRect(5, 6, 70, 80), QPoint(4, 24)});
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("ventanas/Marco001/marco_x"), -3);
  }
  EXPECT_EQ(KeptPlace(QStringLiteral("Marco001")), std::nullopt);
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("ventanas/Marco001/marco_x"), 4);
    settings.setValue(QStringLiteral("ventanas/Marco001/marco_y"), 500);
  }
  EXPECT_EQ(KeptPlace(QStringLiteral("Marco001")), std::nullopt);
  QFile::remove(file);
}

// A window that leaves the screen keeps its place and size; the next window of that layout comes
// back there, and its procedure hears the size it came back with.
TEST_F(DisplayTest, AWindowComesBackWhereItWasInTheLastRun) {
  QFile::remove(WindowPlacesFile());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  QPoint moved;  // its own area's top left
  QSize resized;
  {
    LiveWindow& window = Open(TestLayout(), Tree, TreeRows());
    QWidget* top = display_->WindowWidget(window.Id());
    top->show();
    moved = available.topLeft() + QPoint(37, 29);
    resized = top->size() + QSize(41, 23);
    top->setGeometry(QRect(moved, resized));
    ASSERT_TRUE(QTest::qWaitFor([&] { return top->geometry().topLeft() == moved && top->size() == resized; }, 5000));
    windows_.clear();  // the window closes
    ASSERT_TRUE(QTest::qWaitFor([&] { return display_->Windows().empty(); }, 5000)) << "la ventana no se cierra";
  }
  const auto kept = KeptPlace(QStringLiteral("Prueba001"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->area.topLeft(), moved);
  EXPECT_EQ(kept->area.size(), resized);

  QSize opened;
  {
    LiveWindow& again = Open(TestLayout(), Tree, TreeRows());
    QWidget* top = display_->WindowWidget(again.Id());
    EXPECT_EQ(top->geometry().topLeft(), moved);
    EXPECT_EQ(top->size(), resized);
    EXPECT_TRUE(again.WaitForEvent([](const Seen& s) { return s.code == rt::Event::Sized; }).has_value())
        << "el procedimiento no sabe del tamano con que vuelve";
    // Moved only: the next run keeps the place, and the size chosen before.
    top->show();
    top->move(top->pos() + QPoint(11, 13));
    moved = top->geometry().topLeft();
    windows_.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return display_->Windows().empty(); }, 5000)) << "la ventana no se cierra";
  }
  EXPECT_EQ(KeptPlace(QStringLiteral("Prueba001")), (Place{QRect(moved, resized), KeptPlace(QStringLiteral("Prueba001"))->inFrame}));
  QFile::remove(WindowPlacesFile());

  // Never resized by the person: only the place is kept.
  LiveWindow& fresh = Open(TestLayout(), Tree, TreeRows());
  QWidget* top = display_->WindowWidget(fresh.Id());
  top->show();
  opened = top->size();
  top->move(top->pos() + QPoint(5, 7));
  const QPoint place = top->geometry().topLeft();
  windows_.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return display_->Windows().empty(); }, 5000)) << "la ventana no se cierra";
  const auto only = KeptPlace(QStringLiteral("Prueba001"));
  ASSERT_TRUE(only.has_value());
  EXPECT_EQ(only->area, QRect(place, QSize(0, 0)));
  LiveWindow& last = Open(TestLayout(), Tree, TreeRows());
  EXPECT_EQ(display_->WindowWidget(last.Id())->size(), opened);
  EXPECT_EQ(display_->WindowWidget(last.Id())->geometry().topLeft(), place);
  QFile::remove(WindowPlacesFile());
}

// A window takes the size and place its layout gives in dialog units (x * base.x / 4, y * base.y /
// 8); a place past the screen's edge moves in until the window fits, and a window larger than the
// screen shrinks to it, placed inside it whole.
TEST_F(DisplayTest, AWindowTakesItsLayoutsSizeAndPlaceInsideTheScreen) {
  QFile::remove(WindowPlacesFile());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    rt::Rect at;  // dialog units
    bool fits;
  } cases[] = {
      {"dentro de la pantalla", {20, 16, 222, 210}, true},
      {"pasado el borde derecho e inferior", {5000, 4000, 222, 210}, true},
      {"mas grande que la pantalla", {30, 24, 5000, 4000}, false},
  };
  for (const auto& c : cases) {
    rt::WindowLayout layout = TestLayout();
    layout.at = c.at;
    LiveWindow& window = Open(layout, Tree, TreeRows());
    QWidget* top = display_->WindowWidget(window.Id());
    ASSERT_NE(top, nullptr) << c.name;
    const DialogBase base = BaseOf(top->font());
    const QSize layoutSize(c.at.width * base.x / 4, c.at.height * base.y / 8);
    if (c.fits) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return top->width() == layoutSize.width(); }, 3000))
          << c.name << ": ancho " << top->width() << " en vez de " << layoutSize.width();
      EXPECT_GE(top->height(), layoutSize.height()) << c.name;
      EXPECT_LT(top->height(), layoutSize.height() + 3 * base.y) << c.name;
      const QPoint wanted(c.at.x * base.x / 4, c.at.y * base.y / 8);
      const QRect frame = top->frameGeometry();
      const QPoint expected(std::max(available.left(), std::min(wanted.x(), available.right() + 1 - frame.width())),
                            std::max(available.top(), std::min(wanted.y(), available.bottom() + 1 - frame.height())));
      EXPECT_TRUE(QTest::qWaitFor([&] { return top->frameGeometry().topLeft() == expected; }, 3000))
          << c.name << ": en " << top->frameGeometry().x() << "," << top->frameGeometry().y() << " en vez de "
          << expected.x() << "," << expected.y();
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] {
        return top->width() <= available.width() && top->height() <= available.height() &&
               top->width() > available.width() - 4 * base.x && top->height() > available.height() - 4 * base.y;
      }, 3000)) << c.name << ": " << top->width() << "x" << top->height() << " en " << available.width() << "x"
                << available.height();
      // Its procedure hears the size it got.
      EXPECT_TRUE(window.WaitForEvent([](const Seen& s) { return s.code == rt::Event::Sized; }).has_value()) << c.name;
    }
    EXPECT_TRUE(available.contains(top->frameGeometry())) << c.name;
    if (c.fits) {
      // Grown by its procedure where it stands: moved back until it fits again.
      const auto before = display_->ShownVersion(window.Id());
      window.Do([&](rt::Window& w, std::vector<rt::ListRow>&) { w.SetSize(0, c.at.width + 60, c.at.height + 40); });
      EXPECT_TRUE(QTest::qWaitFor([&] { return display_->ShownVersion(window.Id()) > before; }, 3000)) << c.name;
      EXPECT_TRUE(QTest::qWaitFor([&] { return top->width() == (c.at.width + 60) * base.x / 4; }, 3000))
          << c.name << ": ancho " << top->width();
      EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(top->frameGeometry()); }, 3000))
          << c.name << ": crecida se sale de la pantalla: " << top->frameGeometry().x() << "," << top->frameGeometry().y()
          << " " << top->frameGeometry().width() << "x" << top->frameGeometry().height();
    }
    windows_.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return display_->Windows().empty(); }, 5000)) << "la ventana no se cierra";
  }
  QFile::remove(WindowPlacesFile());
}

}  // namespace
}  // namespace qtdisplay::testing
