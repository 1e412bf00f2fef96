// The host's web mode: the web display on thread 1, the login dialog in the page, and the frame's
// part (the news of the run, the running procedures, "Mostrar menu", "Salir") in the page's bar.
#include "host/web.h"

#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "closing.h"
#include "host/session.h"
#include "paths.h"
#include "runtime/display.h"
#include "runtime/events.h"
#include "users.h"
#include "webdisplay/web_display.h"

namespace host {
namespace {

// Passed to session.Finish as the bound on closing what is still open after the display loop has
// ended.
constexpr std::chrono::seconds FinishBound{10};
// Refusals allowed before the run ends: the first leaves 2, the second leaves 1, and the third
// ends it with Exit::LoginRefused.
constexpr int Attempts = 3;
const char* const QuestionCaption = "Salir del Sistema de Evaluacion";
const char* const QuestionText = "Hay procedimientos abiertos. Cerrarlos todos y salir?";

// The page's files: beside the host in the build tree, else in the package's data folder.
std::filesystem::path PageFolder() {
  const auto beside = ExecutableFolder() / "web";
  std::error_code error;
  // The error_code overload does not throw: a missing folder just gives false, and the package's
  // path is used instead.
  if (std::filesystem::is_regular_file(beside / "index.html", error)) return beside;
  // With the program in /usr/bin this gives /usr/share/sistema-evaluacion/web. It is returned
  // without checking that it exists.
  return (ExecutableFolder().parent_path() / "share" / "sistema-evaluacion" / "web").lexically_normal();
}

// "ADDRESS:PORT", "[ADDRESS]:PORT" or "ADDRESS"; nothing when it is none of them.
std::optional<webdisplay::ServerOptions> ParseListen(const std::string& listen) {
  webdisplay::ServerOptions options;
  // With no text given, the address and port stay as ServerOptions sets them.
  if (listen.empty()) return options;
  std::string address = listen;
  std::string port;
  // Brackets keep an IPv6 address's colons apart from the port's: "[::1]:8070" gives "::1" and
  // "8070", and "[::1]" alone leaves the port at its default.
  if (listen.front() == '[') {
    const auto close = listen.find(']');
    if (close == std::string::npos) return std::nullopt;
    address = listen.substr(1, close - 1);
    if (close + 1 < listen.size()) {
      if (listen[close + 1] != ':') return std::nullopt;
      port = listen.substr(close + 2);
    }
  } else if (const auto colon = listen.rfind(':'); colon != std::string::npos && listen.find(':') == colon) {
    // Reached only when the text has exactly one colon. "::1" has two, so it is taken whole as an
    // address, without a port.
    address = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  if (!port.empty()) {
    // At most five digits get through, so std::stol can neither throw nor overflow; the test after
    // it turns away 65536 to 99999.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const long number = std::stol(port);
    if (number > 65535) return std::nullopt;
    options.port = static_cast<unsigned short>(number);
  }
  options.address = address;
  return options;
}

}  // namespace

// Runs the whole web session on the calling thread and returns the process's exit code. A bad
// address ends with Exit::Usage and a display that cannot be built with Exit::Unavailable, both
// before any hook or handler is installed.
int RunWeb(Session& session, const std::string& listen) {
  auto options = ParseListen(listen);
  if (!options) {
    std::cerr << "evaluacion: --listen espera DIRECCION:PUERTO (127.0.0.1:8070), no '" << listen << "'.\n";
    return Exit::Usage;
  }
  if (!webdisplay::Loopback(options->address)) {
    std::cerr << "evaluacion: --listen " << options->address
              << ": la pagina solo se sirve en una direccion de esta maquina (127.0.0.1, ::1), pues esta "
                 "version no cifra la conexion (TLS); desde otra maquina use un tunel: ssh -L 8070:127.0.0.1:8070 "
                 "MAQUINA.\n";
    return Exit::Usage;
  }
  options->page = PageFolder();
  std::shared_ptr<webdisplay::WebDisplay> display;
  try {
    display = std::make_shared<webdisplay::WebDisplay>(*options);
  } catch (const std::exception& error) {
    std::cerr << "evaluacion: " << error.what() << ".\n";
    return Exit::Unavailable;
  }

  // The hooks below capture these locals by reference. Setting done is how a hook ends the run:
  // both Step loops test it after each step.
  bool done = false;
  bool loaded = false;
  bool asking = false;
  int attempts = 0;
  // Empty until something other than a normal finish decides the code; session.Finish's result
  // fills it only while it is still empty.
  std::optional<int> exitCode;
  // Ending the run with procedures open asks first; Enter and Esc keep them. True: end it.
  const auto confirmEnd = [&] {
    // Before the load, or with nothing running, there is nothing to lose, so the run ends without
    // a question.
    if (!loaded || session.Running().empty()) return true;
    // While this is true the wake hook starts no second question and the quit hook returns at
    // once.
    asking = true;
    // Starting from No means that a question which ends in NoAnswer keeps the procedures open.
    rt::Buttons answer = rt::Button::No;
    try {
      answer = display->Ask({.text = QuestionText,
                             .caption = QuestionCaption,
                             .icon = rt::Icon::Question,
                             .buttons = rt::Button::Yes | rt::Button::No,
                             .defaultButton = rt::Button::No});
    } catch (const rt::NoAnswer&) {
    }
    asking = false;
    return answer == rt::Button::Yes;
  };
  // Lives outside the wake hook so that a menu end noticed while a question is open is kept and
  // dealt with on a later wake.
  bool menuEnded = false;
  const auto refresh = [&] {
    std::vector<std::pair<long, std::string>> listed;
    for (const auto& procedure : session.Running()) listed.emplace_back(procedure.thread, procedure.Title());
    display->SetProcedures(std::move(listed));
  };
  display->SetHooks({
      .wake =
          [&] {
            // A request to close asks nothing, even with procedures open. Testing done keeps the
            // status from being set again on later wakes.
            if (closing::Requested() && !done) {
              display->SetStatus("Se pidio terminar: se cierran todas las ventanas.");
              done = true;
            }
            for (const auto& event : rt::TakePending()) {
              const Happening happening = session.Handle(event);
              switch (happening.kind) {
                case Happening::Kind::MenuStarted:
                  display->SetStatus("El menu se ha iniciado.");
                  break;
                case Happening::Kind::ProcedureLaunched:
                  display->SetStatus("El menu esta oculto: \"Mostrar menu\" (F2) lo vuelve a mostrar.");
                  break;
                case Happening::Kind::ThreadEnded:
                  if (happening.menuShownAgain) display->SetStatus("El menu se ha vuelto a mostrar.");
                  break;
                case Happening::Kind::MenuEnded:
                  display->SetStatus("El menu ha terminado.");
                  menuEnded = true;
                  break;
                case Happening::Kind::None:
                  break;
              }
            }
            if (loaded) refresh();
            // The menu is the run: once it has ended, so does everything else, as the frame asks.
            if (menuEnded && !done && !asking) {
              // Cleared before asking, so one menu end leads to one question; after a No, later
              // wakes do not repeat it.
              menuEnded = false;
              if (confirmEnd()) {
                done = true;
              } else {
                display->SetStatus(
                    "El menu ha terminado; los procedimientos siguen abiertos. \"Mostrar menu\" lo vuelve a iniciar.");
              }
            }
          },
      .login =
          [&](const std::string& user, std::string& password) -> std::optional<std::string> {
            auto refused = session.Login(user, password);
            // Wiped straight after the login has used it, whether it was accepted or refused.
            Wipe(password);
            if (!refused) return std::nullopt;
            // Counts only refusals. On the third the hook returns the final message and skips
            // LoginRefused, since no attempts are left to announce.
            if (++attempts >= Attempts) {
              exitCode = Exit::LoginRefused;
              done = true;
              return "Tres intentos de acceso fallidos: el programa termina.";
            }
            display->LoginRefused(*refused, Attempts - attempts);
            return refused;
          },
      .showMenu =
          [&] {
            // Before the load there is no menu to show, and once the run is ending none may start
            // again.
            if (!loaded || done) return;
            if (!session.MenuRunning()) {
              // A menu that has ended while procedures stay open starts again.
              session.StartMenu();
              display->SetStatus("Iniciando el menu...");
              return;
            }
            session.ShowMenu();
            display->SetStatus("El menu se ha vuelto a mostrar.");
          },
      .quit =
          [&] {
            if (asking || done) return;
            if (confirmEnd()) done = true;
          },
      .gone = [&] { done = true; },
  });
  // The hooks are already set here, so the first wake from the runtime or the session finds them
  // in place.
  rt::SetDisplay(display);
  rt::SetWakeHandler([display] { display->Wake(); });
  // The listener ignores its arguments and only wakes the display; the wake hook then takes the
  // pending events and reads the running procedures itself.
  session.SetThreadListener([display](const rt::ThreadEvent&, const std::string&) { display->Wake(); });

  // The address carries the token: it goes to standard output once, never to a log.
  std::cout << "Abra en el navegador: " << display->Url() << "\n" << std::flush;

  // A request to close (SIGTERM, SIGINT) wakes the display from here.
  int stop[2] = {-1, -1};
  // Without a pipe the closer thread is not started, as it could not be told to end; a request to
  // close is then seen on the next wake from elsewhere.
  if (::pipe(stop) != 0) stop[0] = stop[1] = -1;
  std::thread closer;
  if (stop[0] >= 0) {
    closer = std::thread([&display, stop] {
      // Waits without a time limit for either a request to close or the byte that RunWeb writes at
      // its end. A signal that interrupts poll just repeats the wait.
      pollfd waits[2] = {{closing::Fd(), POLLIN, 0}, {stop[0], POLLIN, 0}};
      while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
      }
      if (waits[0].revents != 0) display->Wake();
    });
  }

  if (session.LoggedIn()) {
    display->SetPhase(webdisplay::WebDisplay::Phase::Running);
  } else {
    display->SetPhase(webdisplay::WebDisplay::Phase::Login);
    while (!done && !session.LoggedIn()) display->Step(std::chrono::milliseconds(-1));
    // The loop also ends when done is set, by a third refusal for instance; the phase then stays
    // at Login and the load below is skipped.
    if (session.LoggedIn()) display->SetPhase(webdisplay::WebDisplay::Phase::Running);
  }
  if (!done) {
    try {
      session.Load();
      loaded = true;
    } catch (const std::exception& error) {
      std::cerr << "evaluacion: " << error.what() << "\n";
      exitCode = Exit::Unavailable;
      done = true;
    }
  }
  if (loaded) {
    session.StartMenu();
    display->SetStatus("Iniciando el menu...");
    while (!done) display->Step(std::chrono::milliseconds(-1));
    display->StopAnswering();
    display->SetStatus("Cerrando todas las ventanas...");
    display->Step(std::chrono::milliseconds(0));
    // The callback keeps the display stepping while the session closes. Since done is already
    // true, the hooks run by those steps ask nothing and start no menu.
    const int finished = session.Finish(FinishBound, [&display] { display->Step(std::chrono::milliseconds(0)); });
    if (!exitCode) exitCode = finished;
  }
  // A request to close outranks every code set earlier, including a refused login or a failed
  // load.
  if (closing::Requested()) exitCode = closing::ExitCode();
  // Ends the closer thread's poll; without this byte the join would wait for a request to close
  // that may never come.
  if (stop[1] >= 0) {
    const char one = 1;
    while (::write(stop[1], &one, 1) < 0 && errno == EINTR) {
    }
  }
  // Joined before the pipe is closed and the display is let go, because the thread polls the one
  // and refers to the other.
  if (closer.joinable()) closer.join();
  for (const int fd : stop) {
    if (fd >= 0) ::close(fd);
  }
  // The handlers must be gone before this function returns: the wakes they cause lead to hooks
  // that use its locals by reference.
  session.SetThreadListener({});
  rt::SetWakeHandler({});
  rt::SetDisplay(nullptr);
  display->End(exitCode.value_or(0) == Exit::LoginRefused ? "Tres intentos de acceso fallidos: el programa termina."
                                                          : "La sesion ha terminado. Puede cerrar esta pagina.");
  return exitCode.value_or(0);
}

}  // namespace host
