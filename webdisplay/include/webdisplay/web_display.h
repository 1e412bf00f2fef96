// The web display: shows the runtime's windows in a browser. A small HTTP and WebSocket server
// (loopback by default) serves the page from the program's data folder; the page draws every
// window from its snapshots, sent as JSON with only what changed, and sends the user's input back,
// which the display turns into rt::Input calls on the owning threads as the other displays do.
//
// Use, on the thread that runs the display (the host's thread 1):
//
//     auto display = std::make_shared<webdisplay::WebDisplay>(options);   // listens
//     std::cout << display->Url();          // once: it carries the one-time token
//     display->SetHooks({...});
//     rt::SetDisplay(display);
//     while (!done) display->Step(std::chrono::milliseconds(-1));
//     rt::Shutdown(bound);
//     rt::SetDisplay(nullptr); display->End("...");
//
// The token in the URL is good once: the browser trades it for a session cookie (HttpOnly,
// SameSite=Strict) and is sent on to a URL without it. The page, its files and the WebSocket need
// the cookie; the WebSocket also an Origin that is the page's own. A message that is not one the
// page sends, one too long, or a flood closes the connection; the session goes on, and a page that
// stays away for the grace time ends it (the `gone` hook).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/display.h"

namespace webdisplay {

struct ServerOptions {
  std::string address = "127.0.0.1";  // a loopback address: the display refuses any other
  unsigned short port = 0;            // 0: a free one
  std::filesystem::path page;         // the folder of index.html, app.js and app.css
  std::chrono::milliseconds grace{10000};  // how long the page may be away before the session ends
  std::string product = "Sistema de Evaluacion";
};

// Whether an address names this machine only (127.0.0.0/8, ::1).
bool Loopback(const std::string& address);

class WebDisplay final : public rt::Display {
 public:
  struct Hooks {
    std::function<void()> wake;  // after a wake, on the display's thread: the host's own events
    // The login dialog's user and password; nothing when admitted, else why not. The password is
    // wiped after the call.
    std::function<std::optional<std::string>(const std::string& user, std::string& password)> login;
    std::function<void()> showMenu;  // "Mostrar menu", F2
    std::function<void()> quit;      // "Salir", F10
    std::function<void()> gone;      // the page has been away for the grace time
  };
  enum class Phase { Login, Running, Ended };

  // Listens at once. Throws std::runtime_error, in Spanish, when the address is not a loopback
  // one, the port cannot be had, or the page's files cannot be read.
  explicit WebDisplay(ServerOptions options);
  ~WebDisplay() override;
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

  void SetHooks(Hooks hooks);
  // The address to open, with the one-time token; the same until the token is used.
  std::string Url() const;
  unsigned short Port() const;

  // --- rt::Display; any thread
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override;
  void Closed(rt::WindowId window) override;
  rt::Buttons Ask(const rt::MessageRequest& request) override;
  void ReleaseWaiting() override;

  // Any thread: have the display's thread take what is pending soon (the runtime's wake handler).
  void Wake();
  // Any thread: every box waiting and every box asked later gets rt::NoAnswer at once.
  void StopAnswering();

  // --- the display's thread only
  // Waits at most `timeout` (negative: without bound) for the network or a wake, then handles
  // whatever is there: the hook's events, new snapshots, the page's messages, and sends the page
  // what changed.
  void Step(std::chrono::milliseconds timeout);
  void SetPhase(Phase phase, std::string text = {});
  // The login dialog's answer to a refused attempt: why, and how many attempts are left.
  void LoginRefused(std::string text, int left);
  // The host's line of news, and the frame's list of running procedures (thread, name).
  void SetStatus(std::string text);
  void SetProcedures(std::vector<std::pair<long, std::string>> procedures);
  // Tells the page the session has ended, sends what is left, and stops listening.
  void End(std::string text);

  // --- for tests
  bool Connected() const;
  std::size_t OpenBoxes() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace webdisplay
