// The host's desktop mode: the Qt display, the login dialog and the frame, all on thread 1.
#include "host/desktop.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "event_pump.h"
#include "frame.h"
#include "host/session.h"
#include "login_dialog.h"
#include "qtdisplay/qt_display.h"
#include "runtime/display.h"
#include "runtime/screen.h"
#include "screen.h"
#include "closing.h"
#include "paths.h"

namespace host {
namespace {

// How long the end of the run waits for the windows to close and the threads to end.
constexpr std::chrono::seconds FinishBound{10};

const QString Title = QStringLiteral("Sistema de Evaluacion");

void Fail(const QString& caption, const std::string& message) {
  std::cerr << "evaluacion: " << message << "\n";
  QMessageBox::critical(nullptr, caption, QString::fromStdString(message));
}

// The menu's own window: the first that its thread put on the screen.
QWidget* MenuWidget(const Session& session, const qtdisplay::QtDisplay& display) {
  const auto windows = display.WindowsOf(session.MenuThread());
  return windows.empty() ? nullptr : display.WindowWidget(windows.front());
}

// Once the menu asked to show itself is on the screen: raised, activated, and the frame told.
class MenuReturn : public QObject {
 public:
  explicit MenuReturn(desktop::Frame& frame) : frame_(frame) {}
  void Await(QWidget* menu) {
    if (menu == nullptr || menu == awaited_) return;
    if (awaited_ != nullptr) awaited_->removeEventFilter(this);
    awaited_ = menu;
    menu->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (awaited_ != nullptr && watched == awaited_.data() && event->type() == QEvent::Show) {
      awaited_->removeEventFilter(this);
      QWidget* menu = awaited_;
      awaited_.clear();
      menu->raise();
      menu->activateWindow();
      frame_.MenuShown();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  desktop::Frame& frame_;
  QPointer<QWidget> awaited_;  // the menu's window goes when the menu ends
};

// The frame fits the screen and stands beside or below the menu; with no room there, behind it.
// `menu` is the menu's window as the window manager placed it, frame included.
void ShowFrame(desktop::Frame& frame, const std::optional<QRect>& menu) {
  const QScreen* screen = frame.screen();
  if (screen == nullptr) {
    frame.show();
    return;
  }
  const QRect available = screen->availableGeometry();
  // The window manager's frame is not known before the first showing: a title bar and borders.
  const QSize decoration(8, 28);
  frame.resize(frame.size().boundedTo(available.size() - decoration));
  if (menu) {
    const auto spot = desktop::Frame::SpotBeside(*menu, frame.size() + decoration, available);
    // Without room beside the menu, at the screen's corner, where all of it shows once it is raised.
    frame.move(spot.value_or(available.topLeft()));
  }
  frame.show();
}

// The frame comes up once the menu is on the screen (or, without a menu, after a bound), and
// then the menu goes in front of it with the focus: a frame never covers the menu.
class FramePlacer : public QObject {
 public:
  FramePlacer(desktop::Frame& frame, std::function<QWidget*()> menu) : frame_(frame), menu_(std::move(menu)) {
    qApp->installEventFilter(this);
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, [this] { Place(); });
    bound_.start(std::chrono::milliseconds(3000));
    QMetaObject::invokeMethod(this, [this] { Look(); }, Qt::QueuedConnection);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      if (!placed_) {
        QMetaObject::invokeMethod(this, [this] { Look(); }, Qt::QueuedConnection);
      } else if (watched == frame_.windowHandle() && frame_.windowHandle()->isExposed()) {
        // The frame is mapped: now a raise of the menu puts it above the frame.
        qApp->removeEventFilter(this);
        QWidget* menu = menu_();
        if (menu != nullptr && menu->isVisible()) {
          menu->raise();
          menu->activateWindow();
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Places the frame once the menu is on the screen where the window manager put it.
  void Look() {
    if (placed_) return;
    QWidget* menu = menu_();
    if (menu == nullptr || !menu->isVisible() || menu->windowHandle() == nullptr || !menu->windowHandle()->isExposed()) {
      return;
    }
    QRect place = menu->frameGeometry();
    // A frame the window manager has not reported yet: its usual title bar and borders.
    if (menu->windowHandle()->frameMargins().isNull()) place = place.marginsAdded(QMargins(4, 24, 4, 4));
    Place(place);
  }
  void Place(std::optional<QRect> menu = std::nullopt) {
    if (placed_) return;
    placed_ = true;
    bound_.stop();
    ShowFrame(frame_, menu);
  }

  desktop::Frame& frame_;
  std::function<QWidget*()> menu_;
  QTimer bound_;
  bool placed_ = false;
};

// Asks for the user and password until one is admitted or three attempts fail. The exit code
// when nobody was admitted.
std::optional<int> AskLogin(Session& session) {
  desktop::LoginDialog dialog(QString::fromStdString(session.DefaultIdentity().user),
                              [&session](const std::string& user, std::string& password) {
                                return session.Login(user, password);
                              });
  // A request to close while the dialog asks is its "Cancelar".
  QSocketNotifier closeRequest(closing::Fd(), QSocketNotifier::Read);
  closeRequest.setEnabled(closing::Fd() >= 0);
  QObject::connect(&closeRequest, &QSocketNotifier::activated, &dialog, [&dialog, &closeRequest] {
    closeRequest.setEnabled(false);
    dialog.reject();
  });
  if (closing::Requested()) QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
  const bool admitted = dialog.exec() == QDialog::Accepted && session.LoggedIn();
  if (closing::Requested()) return closing::ExitCode();
  if (admitted) return std::nullopt;
  if (dialog.Exhausted()) {
    Fail(QStringLiteral("Acceso denegado - Sistema de Evaluacion"), "tres intentos de acceso fallidos: el programa termina.");
  } else {
    std::cerr << "evaluacion: acceso cancelado: el programa termina.\n";
  }
  return Exit::LoginRefused;
}

}  // namespace

int RunDesktop(Session& session) {
  if (!rt::HasScreen()) {
    std::cerr << desktop::NoScreenMessage << "\n";
    return Exit::Unavailable;
  }
  // Qt reads options of its own from the command line; the host's are already read.
  static int argc = 1;
  static char name[] = "evaluacion";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  application.setApplicationName(Title);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(desktop::DesktopFileName));
  if (const auto icon = desktop::IconFile(ExecutableFolder()); !icon.empty()) {
    QApplication::setWindowIcon(QIcon(QString::fromStdString(icon.string())));
  }
  // The run ends when the frame closes, not when the last window of some thread does.
  application.setQuitOnLastWindowClosed(false);

  auto display = std::make_shared<qtdisplay::QtDisplay>();
  rt::SetDisplay(display);
  struct Unset {
    ~Unset() { rt::SetDisplay(nullptr); }
  } unsetDisplay;

  if (!session.LoggedIn()) {
    // Nobody can enter: said once, before the dialog asks for a user and a password for nothing.
    if (const auto impossible = session.LoginImpossible()) {
      Fail(QStringLiteral("Acceso denegado - Sistema de Evaluacion"), *impossible);
      return Exit::LoginRefused;
    }
    if (const auto refused = AskLogin(session)) return *refused;
  }

  try {
    session.Load();
  } catch (const std::exception& error) {
    Fail(Title, error.what());
    return Exit::Unavailable;
  }
  // The menu starts on its own thread while the frame is built and comes up: what the menu's
  // thread posts before the pump exists waits in the runtime, and the pump takes it when it starts.
  session.StartMenu();

  using MenuBack = desktop::Frame::MenuBack;
  std::unique_ptr<MenuReturn> menuReturn;
  desktop::Frame frame({
      .running = [&session] { return session.Running(); },
      .showMenu = [&session, &display, &menuReturn]() -> MenuBack {
        if (!session.MenuRunning()) {
          if (session.MenuThread() == 0) return MenuBack::Nothing;
          try {
            session.StartMenu();
          } catch (const std::exception& error) {
            std::cerr << "evaluacion: " << error.what() << "\n";
            return MenuBack::Nothing;
          }
          return MenuBack::Restarted;
        }
        QWidget* menu = MenuWidget(session, *display);
        if (menu == nullptr || session.MenuHidden() || menu->isHidden()) {
          menuReturn->Await(menu);
          session.ShowMenu();
          return MenuBack::Asked;
        }
        const bool minimized = menu->isMinimized();
        if (minimized) menu->setWindowState((menu->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        menu->raise();
        menu->activateWindow();
        return minimized ? MenuBack::Restored : MenuBack::Raised;
      },
      // The windows that the shutdown closed leave the screen while their modules are loaded.
      .finish = [&session, &display] { return session.Finish(FinishBound, [&display] { display->RenderPending(); }); },
  });
  menuReturn = std::make_unique<MenuReturn>(frame);
  desktop::EventPump pump(
      [&session, &frame](const rt::EventRecord& event) {
        const Happening happening = session.Handle(event);
        frame.Apply(happening);
        // The menu is the run: once it has ended, so does everything else.
        if (happening.kind == Happening::Kind::MenuEnded) {
          QMetaObject::invokeMethod(&frame, &QWidget::close, Qt::QueuedConnection);
        }
      },
      [&frame] { frame.Refresh(); });
  session.SetThreadListener([&pump](const rt::ThreadEvent&, const std::string&) { pump.Wake(); });
  struct Unlisten {
    Session& session;
    ~Unlisten() { session.SetThreadListener({}); }
  } unlisten{session};

  int exitCode = 0;
  QObject::connect(&frame, &desktop::Frame::finished, &application, [&](int code) {
    exitCode = code;
    application.exit(code);
  });
  // SIGTERM or SIGINT: what the frame's "Salir" does, so that the run ends cleanly.
  QSocketNotifier closeRequest(closing::Fd(), QSocketNotifier::Read);
  closeRequest.setEnabled(closing::Fd() >= 0);
  QObject::connect(&closeRequest, &QSocketNotifier::activated, &frame, [&frame, &closeRequest] {
    closeRequest.setEnabled(false);
    frame.close();
  });
  if (closing::Requested()) QMetaObject::invokeMethod(&frame, &QWidget::close, Qt::QueuedConnection);
  // The frame comes up once the menu is on the screen, without taking the focus from it.
  frame.setAttribute(Qt::WA_ShowWithoutActivating);
  FramePlacer placer(frame, [&session, &display] { return MenuWidget(session, *display); });
  application.exec();
  if (!frame.Finished()) exitCode = session.Finish(FinishBound, [&display] { display->RenderPending(); });
  if (closing::Requested()) return closing::ExitCode();
  if (session.MenuRefused()) {
    Fail(Title, session.RefusalMessage());
    exitCode = Exit::NotAdmitted;
  }
  return exitCode;
}

}  // namespace host
