// The host's terminal mode: the terminal display on thread 1, the login on the terminal, and the
// frame's part (the news of the run, "Mostrar menu", "Salir") on the display's top and bottom lines.
#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "closing.h"
#include "terminal_guard.h"
#include "host/session.h"
#include "locale_text.h"
#include "runtime/display.h"
#include "runtime/events.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "termdisplay/term_display.h"
#include "users.h"

namespace host {
namespace {

// How long the end of the run waits for the windows to close and the threads to end.
constexpr std::chrono::seconds FinishBound{10};
constexpr int Attempts = 3;

// The terminal's own character set, which ncurses converts the wide characters to and from: the
// user's, or C.UTF-8 where the locale is plain ASCII (C, POSIX) or unknown. Only the character set
// changes: numbers and texts keep the C conventions.
void UseTerminalCharset() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The user and the password, up to three attempts; the exit code when nobody was admitted.
std::optional<int> AskLogin(Session& session) {
  // Nobody can enter: said once, before anyone types a user and a password for nothing.
  if (const auto impossible = session.LoginImpossible()) {
    std::cerr << "evaluacion: " << *impossible << "\n";
    return Exit::LoginRefused;
  }
  const std::string charset = localetext::Charset();
  const std::string offered = session.DefaultIdentity().user;
  // The offered name goes back in the terminal's character set; one it cannot show is not offered.
  std::string shownOffered;
  if (auto shown = localetext::FromUtf8(offered, charset); shown.index() == 0) shownOffered = std::get<0>(shown);
  std::cerr << "Acceso al Sistema de Evaluacion\n";
  for (int attempt = 1; attempt <= Attempts; ++attempt) {
    std::cerr << "Usuario" << (shownOffered.empty() ? std::string() : " [" + shownOffered + "]") << ": " << std::flush;
    std::string user;
    if (!InputBeforeCancel(closing::Fd())) {
      std::cerr << "\n" << std::flush;
      return closing::ExitCode();
    }
    if (!std::getline(std::cin, user) || std::cin.eof()) {
      std::cerr << "\nevaluacion: acceso cancelado: el programa termina.\n";
      return Exit::LoginRefused;
    }
    if (!user.empty() && user.back() == '\r') user.pop_back();
    // What is typed is in the terminal's character set; the suite's names are UTF-8.
    auto converted = localetext::ToUtf8(user, charset);
    if (const auto* refusal = std::get_if<localetext::Refusal>(&converted)) {
      std::cerr << "evaluacion: usuario, posicion " << refusal->offset + 1 << ": "
                << localetext::Why(user, *refusal, charset) << ".\n";
      continue;
    }
    user = std::move(std::get<std::string>(converted));
    if (user.empty()) user = offered;
    auto password = ReadPassword("Clave: ", closing::Fd());
    if (closing::Requested()) {
      if (password) Wipe(*password);
      std::cerr << "\n" << std::flush;
      return closing::ExitCode();
    }
    if (!password) {
      std::cerr << "evaluacion: acceso cancelado: el programa termina.\n";
      return Exit::LoginRefused;
    }
    if (const auto why = localetext::SecretToUtf8(*password, charset)) {
      std::cerr << "evaluacion: la clave " << *why << ".\n";
      continue;
    }
    const auto refused = session.Login(user, *password);
    Wipe(*password);
    if (!refused) return std::nullopt;
    std::cerr << *refused << "\n";
  }
  std::cerr << "evaluacion: tres intentos de acceso fallidos: el programa termina.\n";
  return Exit::LoginRefused;
}

// While the terminal is drawn, what the process and the programs it starts write on standard
// output goes nowhere, and what goes to the standard error stream is kept and shown afterwards,
// so that neither writes over the screen.
class QuietStreams {
 public:
  QuietStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    kept_ = std::tmpfile();
    std::FILE* none = std::fopen("/dev/null", "w");
    if (none != nullptr) {
      ::dup2(::fileno(none), STDOUT_FILENO);
      std::fclose(none);
    }
    if (kept_ != nullptr) ::dup2(::fileno(kept_), STDERR_FILENO);
  }
  ~QuietStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut_ >= 0) {
      ::dup2(savedOut_, STDOUT_FILENO);
      ::close(savedOut_);
    }
    if (savedErr_ >= 0) {
      ::dup2(savedErr_, STDERR_FILENO);
      ::close(savedErr_);
    }
    if (kept_ == nullptr) return;
    std::rewind(kept_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, kept_)) > 0;) {
      (void)!::write(STDERR_FILENO, buffer, n);
    }
    std::fclose(kept_);
  }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
  std::FILE* kept_ = nullptr;
};

// The signal watch: the display waits on the terminal alone, so a thread of its own waits for a
// request to close (closing::Fd) and wakes the display; it ends when the run's loop does.
class SignalWatch {
 public:
  explicit SignalWatch(termdisplay::TermDisplay& display) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
      stop_[0] = stop_[1] = -1;
      return;
    }
    thread_ = std::thread([&display, stop = stop_[0]] {
      pollfd waits[2] = {{closing::Fd(), POLLIN, 0}, {stop, POLLIN, 0}};
      while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
      }
      if (waits[0].revents != 0) display.Wake();
    });
  }
  ~SignalWatch() {
    if (stop_[1] >= 0) {
      const char one = 1;
      while (::write(stop_[1], &one, 1) < 0 && errno == EINTR) {
      }
    }
    if (thread_.joinable()) thread_.join();
    for (const int fd : stop_) {
      if (fd >= 0) ::close(fd);
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// One run of the menu on the terminal display: the display's hooks, the news on its status line,
// and the loop until the run is done.
class TerminalRun {
 public:
  TerminalRun(Session& session, std::shared_ptr<termdisplay::TermDisplay> display)
      : session_(session), display_(std::move(display)) {}

  // The exit code of the run; the display is still up when it returns.
  int Run() {
    Connect();
    int exitCode = 0;
    if (Load()) {
      session_.StartMenu();
      display_->SetStatus("Iniciando el menu...");
      {
        SignalWatch watch(*display_);
        while (!done_) display_->Step(std::chrono::milliseconds(-1));
      }
      exitCode = Finish();
    } else {
      exitCode = Exit::Unavailable;
    }
    Disconnect();
    return exitCode;
  }

 private:
  void Connect() {
    // A program started from the menu (the administration program) shows its window on a screen,
    // never on the terminal: the status line says where it went, or why it cannot show.
    programs_ = rt::SubscribePrograms([this](const std::string& program, const std::vector<std::string>&) {
      const std::string name = std::filesystem::path(program).filename().string();
      {
        std::lock_guard lock(programMutex_);
        programNews_ = "El programa " + name +
                       (rt::HasScreen() ? " se abre en la pantalla grafica."
                                        : " necesita una pantalla: en el terminal no se puede mostrar.");
      }
      display_->Wake();
    });
    display_->SetHooks({
        .wake = [this] { Wake(); },
        .showMenu = [this] { ShowMenu(); },
        .quit = [this] { done_ = true; },
        .menuThread = [this] { return session_.MenuRunning() ? session_.MenuThread() : rt::ThreadNumber{0}; },
        .proceduresOpen = [this] { return !session_.Running().empty(); },
    });
    rt::SetDisplay(display_);
    auto display = display_;
    rt::SetWakeHandler([display] { display->Wake(); });
    session_.SetThreadListener([display](const rt::ThreadEvent&, const std::string&) { display->Wake(); });
  }

  void Disconnect() {
    programs_ = rt::Subscription();
    session_.SetThreadListener({});
    rt::SetWakeHandler({});
    rt::SetDisplay(nullptr);
    display_->SetHooks({});  // they call into this run, which ends here
  }

  bool Load() {
    try {
      session_.Load();
      return true;
    } catch (const std::exception& error) {
      std::cerr << "evaluacion: " << error.what() << "\n";
      return false;
    }
  }

  // The display's thread, woken: a request to close, a program's news, the run's events.
  void Wake() {
    // A request to close (SIGTERM, SIGINT) is what F10 does.
    if (closing::Requested() && !done_) {
      display_->SetStatus("Se pidio terminar: se cierran todas las ventanas.");
      done_ = true;
    }
    {
      std::lock_guard lock(programMutex_);
      if (!programNews_.empty()) display_->SetStatus(std::exchange(programNews_, std::string()));
    }
    for (const auto& event : rt::TakePending()) Report(session_.Handle(event));
  }

  void Report(const Happening& happening) {
    switch (happening.kind) {
      case Happening::Kind::MenuStarted:
        display_->SetStatus("El menu se ha iniciado.");
        break;
      case Happening::Kind::ProcedureLaunched:
        display_->SetStatus("El menu esta oculto: F2 lo vuelve a mostrar.");
        break;
      case Happening::Kind::ThreadEnded:
        if (happening.menuShownAgain) display_->SetStatus("El menu se ha vuelto a mostrar.");
        break;
      case Happening::Kind::MenuEnded:
        // The menu is the run: once it has ended, so does everything else; with procedures open,
        // once the user says so.
        display_->SetStatus("El menu ha terminado.");
        if (session_.Running().empty()) {
          done_ = true;
        } else {
          display_->ConfirmQuit([this](bool yes) {
            if (yes) {
              done_ = true;
            } else {
              display_->SetStatus("El menu ha terminado: F2 lo vuelve a iniciar.");
            }
          });
        }
        break;
      case Happening::Kind::None:
        break;
    }
  }

  // F2 when the menu is not on the screen: hidden, or ended while procedures stay open.
  void ShowMenu() {
    if (session_.MenuRunning()) {
      session_.ShowMenu();
      display_->SetStatus("El menu se ha vuelto a mostrar.");
    } else {
      session_.StartMenu();
      display_->SetStatus("El menu se ha vuelto a iniciar.");
    }
  }

  int Finish() {
    // Nobody reads the keys while the run ends: a box asked now could not be answered.
    display_->StopAnswering();
    display_->SetStatus("Cerrando todas las ventanas...");
    display_->RenderPending();
    const int exitCode = session_.Finish(FinishBound, [this] { display_->RenderPending(); });
    return closing::Requested() ? closing::ExitCode() : exitCode;
  }

  Session& session_;
  std::shared_ptr<termdisplay::TermDisplay> display_;
  bool done_ = false;
  std::mutex programMutex_;
  std::string programNews_;
  rt::Subscription programs_;  // last: it calls into the members above until it goes
};

}  // namespace

bool TerminalByItself() {
  return !rt::HasScreen() && ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0;
}

int RunTerminal(Session& session) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    std::cerr << "evaluacion: el modo de terminal necesita un terminal en la entrada y la salida estandar; "
                 "use --headless --script GUION para el modo sin pantalla.\n";
    return Exit::Unavailable;
  }
  // A stop or a quit at the prompts or over the screen leaves the terminal as the user had it.
  terminal_guard::Install(STDIN_FILENO);
  struct Uninstall {
    ~Uninstall() { terminal_guard::Uninstall(); }
  } uninstall;
  if (!session.LoggedIn()) {
    if (const auto refused = AskLogin(session)) return *refused;
  }
  if (closing::Requested()) return closing::ExitCode();
  UseTerminalCharset();

  std::shared_ptr<termdisplay::TermDisplay> display;
  try {
    display = std::make_shared<termdisplay::TermDisplay>(STDIN_FILENO, STDOUT_FILENO);
  } catch (const std::exception& error) {
    std::cerr << "evaluacion: " << error.what() << ".\n";
    return Exit::Unavailable;
  }
  terminal_guard::Drawn();
  int exitCode = 0;
  {
    QuietStreams quiet;
    exitCode = TerminalRun(session, display).Run();
    terminal_guard::Undrawn();
    display->End();
  }
  // Once the screen is down, where the user reads it.
  if (session.MenuRefused() && !closing::Requested()) {
    std::cerr << "evaluacion: " << session.RefusalMessage() << "\n";
    exitCode = Exit::NotAdmitted;
  }
  return exitCode;
}

}  // namespace host
