// The desktop host's path from an accepted login to the menu on the screen: the display, the
// frame, thread 1's events, the module loaded and started, the menu's window shown. The login is
// taken as accepted (identity set, no hash computed), so its deliberate cost is left out.
#include <chrono>
#include <memory>

#include <QApplication>
#include <QTimer>

#include "event_pump.h"
#include "frame.h"
#include "host/session.h"
#include "qtdisplay/qt_display.h"
#include "runtime/display.h"
#include "shown.h"
#include "suite/data.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  const auto start = bench::Clock::now();
  host::Session session(host::Options{});
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  GLO::USUARIO.Set(std::string_view("ana"));
  GLO::GRUPO.Set(std::string_view("ADM"));
  GLO::COMPANIA.Set(std::string_view("ACME"));

  auto display = std::make_shared<qtdisplay::QtDisplay>();
  rt::SetDisplay(display);
  // As the host does: the menu starts on its own thread while the frame is built and comes up.
  session.Load();
  session.StartMenu();
  host::desktop::Frame frame({
      .running = [&session] { return session.Running(); },
      .showMenu = [&session] {
        session.ShowMenu();
        return host::desktop::Frame::MenuBack::Asked;
      },
      .finish = [&session, &display] { return session.Finish(10s, [&display] { display->RenderPending(); }); },
  });
  host::desktop::EventPump pump([&](const rt::EventRecord& event) { frame.Apply(session.Handle(event)); },
                                [&frame] { frame.Refresh(); });
  bench::FirstExpose watch(QStringLiteral("Sistema de Evaluacion"), [&] {
    bench::Report(bench::Clock::now() - start);
    QTimer::singleShot(0, &frame, &QWidget::close);
  });
  QObject::connect(&frame, &host::desktop::Frame::finished, &application, [&](int) { application.quit(); });
  frame.setAttribute(Qt::WA_ShowWithoutActivating);
  QMetaObject::invokeMethod(&frame, &QWidget::show, Qt::QueuedConnection);
  application.exec();
  rt::SetDisplay(nullptr);
  return 0;
}
