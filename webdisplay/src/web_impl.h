// Inside the web display: what its server (server.cpp: the HTTP connections, the WebSocket, the
// listening) and its display (web_display.cpp: the windows, the boxes, the page's input) share.
#pragma once

#include <algorithm>
#include <utility>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/box_buttons.h"
#include "runtime/sent_texts.h"
#include "runtime/waiting_boxes.h"
#include "webdisplay/protocol.h"
#include "webdisplay/web_display.h"

namespace webdisplay {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

inline constexpr const char* ReleasedText = "la pagina ya no puede responder al mensaje";

struct Box : rt::WaitingBox, rt::BoxChoice {
  std::uint64_t id = 0;
  rt::MessageRequest request;
  bool sent = false;  // the display's thread: the page has it
};

struct Pending {
  std::shared_ptr<const rt::WindowSnapshot> snapshot;
  bool closed = false;
};

struct WindowState {
  std::shared_ptr<const rt::WindowSnapshot> shot;
  rt::FieldNo focus = 0;       // the focus as the page shows it
  rt::FieldNo seenFocus = -1;  // the window's own focus when it last changed
  rt::FieldNo focusSent = -1;  // the focus the page was last sent
  rt::SentTexts sentTexts;     // what the entries sent that the window has not taken yet
};

class Socket;

struct WebDisplay::Impl : std::enable_shared_from_this<WebDisplay::Impl> {
  ServerOptions options;
  std::thread::id thread = std::this_thread::get_id();
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer grace{io};
  std::string token;
  std::string cookie;
  std::string index, script, style;
  int connections = 0;
  std::set<tcp::socket*> sockets;  // every connection's, to close them all at the end
  std::shared_ptr<Socket> socket;
  bool listening = true;

  mutable std::mutex mutex;
  std::map<rt::WindowId, Pending> pending;
  rt::WaitingBoxes<Box> boxes{ReleasedText};
  std::atomic<bool> wakeQueued{false};
  std::atomic<std::uint64_t> nextBox{1};

  // The display's thread only.
  Hooks hooks;
  bool woken = false;
  bool goneCalled = false;
  std::deque<ClientMessage> messages;
  std::map<rt::WindowId, WindowState> windows;
  std::vector<rt::WindowId> recent;  // the windows in the order they were last made active
  std::map<rt::WindowId, std::shared_ptr<const rt::WindowSnapshot>> sent;  // what the page has
  std::set<rt::WindowId> closedToSend;
  std::set<std::uint64_t> boxesShown;  // sent to the page and not yet taken back
  rt::WindowId activeSent = 0;
  Phase phase = Phase::Login;
  std::string phaseText;
  std::string status;
  std::vector<std::pair<long, std::string>> procedures;
  bool frameDirty = true;
  std::optional<Json> loginAnswer;

  bool OnThread() const { return std::this_thread::get_id() == thread; }

  void Accept();
  void Attach(const std::shared_ptr<Socket>& fresh);
  void Detach(Socket* gone);
  void Send(const Json& message);
  bool PageOpen() const;  // a page is connected and its socket not closing
  void SendAll();
  void Publish();
  void Flush();
  void Handle(ClientMessage& message);
  void Key(rt::WindowId window, rt::FieldNo field, rt::KeyCode key);
  bool AcceleratorKey(WindowState& state, rt::KeyCode letter);
  void BoxKey(std::uint64_t id, rt::KeyCode key);
  std::shared_ptr<Box> FindBox(std::uint64_t id) const;
  void Process();

  WindowState* Find(rt::WindowId id) {
    auto found = windows.find(id);
    return found == windows.end() || !found->second.shot ? nullptr : &found->second;
  }
  bool Visible(rt::WindowId id) {
    const auto* state = Find(id);
    return state != nullptr && !state->shot->hidden;
  }
  rt::WindowId Active() {
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
      if (Visible(*it)) return *it;
    }
    return 0;
  }
  void Activate(rt::WindowId id) {
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.push_back(id);
  }

  // Whether a control shows and takes input: itself and the sheets and tabs that hold it.
  bool Reachable(const WindowState& state, const rt::ControlSnapshot& control) const {
    bool off = control.hidden || control.disabled;
    rt::FieldNo parent = control.layout.parent;
    for (int depth = 0; parent != 0 && depth < rt::MaxHolderDepth && !off; ++depth) {
      const auto* holder = state.shot->Control(parent);
      if (holder == nullptr) break;
      off = holder->hidden || holder->disabled;
      parent = holder->layout.parent;
    }
    return !off;
  }
  static bool Focusable(rt::ControlKind kind) {
    return kind == rt::ControlKind::Button || kind == rt::ControlKind::Check || kind == rt::ControlKind::Entry ||
           kind == rt::ControlKind::List;
  }
  const rt::ControlSnapshot* Takes(const WindowState& state, rt::FieldNo field) const {
    const auto* control = state.shot->Control(field);
    return control != nullptr && Focusable(control->layout.kind) && Reachable(state, *control) ? control : nullptr;
  }
};

// Stops listening and closes every connection; the handlers that held the display run out.
void Shut(WebDisplay::Impl& impl);

}  // namespace webdisplay
