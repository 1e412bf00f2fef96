#include "webdisplay/web_display.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "runtime/box_buttons.h"
#include "runtime/keys.h"
#include "runtime/waiting_boxes.h"
#include "webdisplay/protocol.h"

namespace webdisplay {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr const char* CookieName = "sesion";
// The most HTTP connections served at once, and how long one may take to send a request.
constexpr int MaxConnections = 16;
constexpr std::chrono::seconds RequestTime{20};
// A page that sends more than this many messages within one second is flooding.
constexpr int MaxMessagesPerSecond = 400;
// Messages waiting to go out to a page that does not read them: past this the page is dropped.
constexpr std::size_t MaxOutgoing = 4096;
constexpr std::size_t MaxPageFile = 1 << 20;

const char* const ReleasedText = "la pagina ya no puede responder al mensaje";

// No script, style or connection but the page's own; nothing inline, no frames, no forms.
const char* const Policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The letter after the first single "&", upper case; 0 when none.
char Accelerator(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = text[i + 1];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

bool SameSecret(std::string_view a, const std::string& b) {
  return !b.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string ReadPageFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("no se puede leer la pagina web " + file.string());
  std::string text;
  char block[8192];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > MaxPageFile) throw std::runtime_error("la pagina web " + file.string() + " es demasiado grande");
  }
  return text;
}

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
};

class Connection;
class Socket;

}  // namespace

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

namespace {

// One HTTP connection: requests for the page and its files, the token's trade, and the upgrade to
// the WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<WebDisplay::Impl> impl, tcp::socket socket)
      : impl_(std::move(impl)), stream_(std::move(socket)) {
    ++impl_->connections;
    impl_->sockets.insert(&stream_.socket());
  }
  ~Connection() {
    --impl_->connections;
    impl_->sockets.erase(&stream_.socket());
  }
  void Start() { Read(); }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(8192);
    parser_->body_limit(1024);
    stream_.expires_after(RequestTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  bool CookieGood(const http::request<http::string_body>& request) const {
    const auto header = request[http::field::cookie];
    std::string_view rest(header.data(), header.size());
    while (!rest.empty()) {
      const auto end = rest.find(';');
      auto part = rest.substr(0, end);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      const std::string_view name = CookieName;
      if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
        if (SameSecret(part.substr(name.size() + 1), impl_->cookie)) return true;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return false;
  }

  // The WebSocket is the page's alone: its Origin must be the very address the page came from.
  static bool OriginGood(const http::request<http::string_body>& request) {
    const auto origin = request[http::field::origin];
    const auto host = request[http::field::host];
    if (origin.empty() || host.empty()) return false;
    return std::string(origin) == "http://" + std::string(host);
  }

  void Respond(http::status status, std::string body, const char* type = "text/plain; charset=utf-8",
               std::string cookie = {}, const char* location = nullptr) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request_.version());
    response->set(http::field::server, "evaluacion");
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("Content-Security-Policy", Policy);
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Referrer-Policy", "no-referrer");
    response->set("X-Frame-Options", "DENY");
    if (!cookie.empty()) response->set(http::field::set_cookie, cookie);
    if (location != nullptr) response->set(http::field::location, location);
    response->body() = request_.method() == http::verb::head ? std::string() : std::move(body);
    response->prepare_payload();
    response->keep_alive(request_.keep_alive() && status == http::status::ok);
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
      if (error || !response->keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->Read();
    });
  }

  void Refuse() {
    Respond(http::status::forbidden,
            "Acceso denegado: abra la direccion que el programa escribio al empezar; el enlace sirve una sola vez.\n");
  }

  void OnRead(beast::error_code error);

  std::shared_ptr<WebDisplay::Impl> impl_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
};

// The page's WebSocket.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(std::shared_ptr<WebDisplay::Impl> impl, beast::tcp_stream stream)
      : impl_(std::move(impl)), ws_(std::move(stream)) {
    impl_->sockets.insert(&beast::get_lowest_layer(ws_).socket());
  }
  ~Socket() { impl_->sockets.erase(&beast::get_lowest_layer(ws_).socket()); }

  void Accept(http::request<http::string_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(MaxMessage);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      self->open_ = true;
      self->impl_->Attach(self);
      self->Read();
    });
  }

  void Send(std::string text) {
    if (!open_ || closing_) return;
    if (outgoing_.size() >= MaxOutgoing) {
      Close(websocket::close_code::policy_error);
      return;
    }
    outgoing_.push_back(std::move(text));
    if (outgoing_.size() == 1) Write();
  }

  // A close goes out after the message being written, never beside it.
  void Close(websocket::close_code code) {
    if (!open_ || closing_) return;
    closing_ = true;
    closeCode_ = code;
    while (outgoing_.size() > (writing_ ? 1U : 0U)) outgoing_.pop_back();
    if (!writing_) SendClose();
  }

  bool Open() const { return open_ && !closing_; }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  void OnRead(beast::error_code error) {
    if (error) {
      // Beast itself closes a connection whose message is too long or whose frames are bad.
      if (error == websocket::error::message_too_big) std::cerr << "evaluacion: web: mensaje demasiado largo: se cierra la conexion.\n";
      Gone();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - windowStart_ >= std::chrono::seconds(1)) {
      windowStart_ = now;
      count_ = 0;
    }
    if (++count_ > MaxMessagesPerSecond) {
      std::cerr << "evaluacion: web: demasiados mensajes: se cierra la conexion.\n";
      Close(websocket::close_code::policy_error);
      return;
    }
    if (!ws_.got_text()) {
      std::cerr << "evaluacion: web: mensaje binario: se cierra la conexion.\n";
      Close(websocket::close_code::unknown_data);
      return;
    }
    const auto data = buffer_.cdata();
    auto read = ReadMessage(std::string_view(static_cast<const char*>(data.data()), data.size()));
    // The buffer may hold a password: it is wiped before it is reused.
    sodium_memzero(buffer_.data().data(), buffer_.size());
    buffer_.consume(buffer_.size());
    if (auto* why = std::get_if<std::string>(&read)) {
      std::cerr << "evaluacion: web: " << *why << ": se cierra la conexion.\n";
      Close(websocket::close_code::policy_error);
      return;
    }
    impl_->messages.push_back(std::move(std::get<ClientMessage>(read)));
    Read();
  }

  void Write() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(outgoing_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->writing_ = false;
      if (!self->outgoing_.empty()) self->outgoing_.pop_front();
      if (error) {
        self->Gone();
        return;
      }
      if (self->closing_) {
        self->SendClose();
      } else if (!self->outgoing_.empty()) {
        self->Write();
      }
    });
  }

  void SendClose() {
    outgoing_.clear();
    ws_.async_close(closeCode_, [self = shared_from_this()](beast::error_code) { self->Gone(); });
  }

  void Gone() {
    if (gone_) return;
    gone_ = true;
    open_ = false;
    impl_->Detach(this);
  }

  std::shared_ptr<WebDisplay::Impl> impl_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outgoing_;
  bool open_ = false;
  bool closing_ = false;
  bool writing_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
  bool gone_ = false;
  std::chrono::steady_clock::time_point windowStart_{};
  int count_ = 0;
};

void Connection::OnRead(beast::error_code error) {
  if (error) return;  // closed, timed out, or a request over its limits: the connection goes
  request_ = parser_->release();
  const auto target = std::string(request_.target());
  const auto mark = target.find('?');
  const std::string path = target.substr(0, mark);
  const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);

  if (websocket::is_upgrade(request_)) {
    if (path != "/ws" || !query.empty() || !CookieGood(request_) || !OriginGood(request_)) {
      std::cerr << "evaluacion: web: se rechaza una conexion sin la sesion o de otro origen.\n";
      Refuse();
      return;
    }
    std::make_shared<Socket>(impl_, std::move(stream_))->Accept(std::move(request_));
    return;
  }
  if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
    Respond(http::status::method_not_allowed, "Metodo no admitido.\n");
    return;
  }
  if (path == "/" && !query.empty()) {
    const std::string_view prefix = "token=";
    const std::string_view given(query);
    if (given.substr(0, prefix.size()) == prefix && SameSecret(given.substr(prefix.size()), impl_->token)) {
      // Good once: the cookie takes the token's place, and the address drops it.
      sodium_memzero(impl_->token.data(), impl_->token.size());
      impl_->token.clear();
      impl_->cookie = RandomHex(32);
      Respond(http::status::see_other, "", "text/plain; charset=utf-8",
              std::string(CookieName) + "=" + impl_->cookie + "; Path=/; HttpOnly; SameSite=Strict", "/");
      return;
    }
    std::cerr << "evaluacion: web: se rechaza un enlace que no es valido o ya se uso.\n";
    Refuse();
    return;
  }
  if (!CookieGood(request_)) {
    Refuse();
    return;
  }
  if (path == "/") {
    Respond(http::status::ok, impl_->index, "text/html; charset=utf-8");
  } else if (path == "/app.js") {
    Respond(http::status::ok, impl_->script, "text/javascript; charset=utf-8");
  } else if (path == "/app.css") {
    Respond(http::status::ok, impl_->style, "text/css; charset=utf-8");
  } else {
    Respond(http::status::not_found, "No existe.\n");
  }
}

}  // namespace

// Stops listening and closes every connection; the handlers that held the display run out.
static void Shut(WebDisplay::Impl& impl) {
  impl.listening = false;
  beast::error_code ignored;
  impl.acceptor.close(ignored);
  impl.grace.cancel();
  impl.socket.reset();
  for (int round = 0; round < 100; ++round) {
    for (auto* socket : impl.sockets) socket->close(ignored);
    if (impl.io.stopped()) impl.io.restart();
    if (impl.io.poll() == 0 && impl.sockets.empty()) break;
  }
}

bool Loopback(const std::string& address) {
  beast::error_code error;
  const auto parsed = net::ip::make_address(address, error);
  return !error && parsed.is_loopback();
}

void WebDisplay::Impl::Accept() {
  if (!listening) return;
  acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket peer) {
    if (!self->listening) return;
    if (!error) {
      if (self->connections >= MaxConnections) {
        beast::error_code ignored;
        peer.close(ignored);
      } else {
        std::make_shared<Connection>(self, std::move(peer))->Start();
      }
    }
    self->Accept();
  });
}

void WebDisplay::Impl::Attach(const std::shared_ptr<Socket>& fresh) {
  // One page at a time: a page opened again (a reload) takes the place of the one before.
  if (socket && socket != fresh) socket->Close(websocket::close_code::going_away);
  socket = fresh;
  grace.cancel();
  SendAll();
}

void WebDisplay::Impl::Detach(Socket* gone) {
  if (socket.get() != gone) return;
  socket.reset();
  if (phase == Phase::Ended || !listening) return;
  grace.expires_after(options.grace);
  grace.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->socket || self->goneCalled) return;
    self->goneCalled = true;
    std::cerr << "evaluacion: web: la pagina se cerro: la sesion termina.\n";
    if (self->hooks.gone) self->hooks.gone();
  });
}

void WebDisplay::Impl::Send(const Json& message) {
  if (socket && socket->Open()) socket->Send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The page has nothing yet (a new connection): everything as it stands.
void WebDisplay::Impl::SendAll() {
  sent.clear();
  boxesShown.clear();
  activeSent = 0;
  frameDirty = true;
  for (const auto& box : boxes.Waiting()) box->sent = false;
}

void WebDisplay::Impl::Flush() {
  std::map<rt::WindowId, Pending> work;
  {
    std::lock_guard lock(mutex);
    work.swap(pending);
  }
  for (auto& [id, item] : work) {
    if (item.closed) {
      windows.erase(id);
      recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
      closedToSend.insert(id);
      continue;
    }
    auto [found, fresh] = windows.try_emplace(id);
    WindowState& state = found->second;
    const bool wasVisible = state.shot && !state.shot->hidden;
    if (state.shot && item.snapshot->version <= state.shot->version) continue;
    state.shot = std::move(item.snapshot);
    if (state.shot->focus != state.seenFocus) {
      state.seenFocus = state.shot->focus;
      state.focus = state.shot->focus;
    }
    // A window that comes up with nothing focused gives the focus to its first control that takes
    // it, as a desktop window does.
    if (fresh && Takes(state, state.focus) == nullptr) {
      for (const auto& control : state.shot->controls) {
        if (Takes(state, control.layout.no) == nullptr) continue;
        state.focus = control.layout.no;
        rt::Input::Focus(id, control.layout.no);
        break;
      }
    }
    if (!state.shot->hidden && !wasVisible) Activate(id);
  }
}

void WebDisplay::Impl::Publish() {
  if (!socket || !socket->Open()) return;
  if (frameDirty) {
    frameDirty = false;
    const char* name = phase == Phase::Login ? "login" : phase == Phase::Running ? "run" : "end";
    Json list = Json::array();
    for (const auto& [number, procedure] : procedures) list.push_back({{"thread", number}, {"name", procedure}});
    Send({{"t", "frame"}, {"phase", name}, {"text", phaseText}, {"status", status}, {"procedures", list},
          {"product", options.product}});
  }
  if (loginAnswer) {
    Send(*loginAnswer);
    loginAnswer.reset();
  }
  for (const auto id : closedToSend) {
    if (sent.erase(id) > 0) Send({{"t", "closed"}, {"w", id}});
  }
  closedToSend.clear();
  for (auto& [id, state] : windows) {
    auto& had = sent[id];
    if (had && had->version == state.shot->version && had->focus == state.focus) continue;
    Json shot = WindowJson(*state.shot, had.get());
    shot["focus"] = state.focus;
    Send(shot);
    had = state.shot;
  }
  const auto active = Active();
  if (active != activeSent) {
    activeSent = active;
    Send({{"t", "active"}, {"w", active}});
  }
  const auto now = boxes.Waiting();
  std::set<std::uint64_t> live;
  for (const auto& box : now) {
    live.insert(box->id);
    if (box->sent) continue;
    box->sent = true;
    boxesShown.insert(box->id);
    Json buttons = Json::array();
    for (const auto button : box->offered) {
      for (const auto& text : rt::BoxButtons) {
        if (text.button == button) buttons.push_back({{"b", button}, {"text", text.text}});
      }
    }
    const char* icon = "none";
    switch (box->request.icon) {
      case rt::Icon::Information: icon = "information"; break;
      case rt::Icon::Exclamation: icon = "exclamation"; break;
      case rt::Icon::Question: icon = "question"; break;
      case rt::Icon::Hand: icon = "hand"; break;
      case rt::Icon::None: break;
    }
    Send({{"t", "box"}, {"b", box->id}, {"caption", box->request.caption}, {"text", box->request.text},
          {"icon", icon}, {"buttons", buttons}, {"current", box->offered[box->current]}, {"w", box->request.window}});
  }
  for (auto it = boxesShown.begin(); it != boxesShown.end();) {
    if (live.count(*it) == 0) {
      Send({{"t", "boxdone"}, {"b", *it}});
      it = boxesShown.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Box> WebDisplay::Impl::FindBox(std::uint64_t id) const {
  for (const auto& box : boxes.Waiting()) {
    if (box->id == id) return box;
  }
  return nullptr;
}

void WebDisplay::Impl::BoxKey(std::uint64_t id, rt::KeyCode key) {
  const auto box = FindBox(id);
  if (!box) return;
  const auto marked = box->current;
  if (const auto answer = rt::BoxKey(*box, key)) {
    boxes.Settle(box, *answer);
  } else if (box->current != marked) {
    box->sent = false;
  }
}

bool WebDisplay::Impl::AcceleratorKey(WindowState& state, rt::KeyCode letter) {
  const auto& controls = state.shot->controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto& control = controls[i];
    if (!Reachable(state, control) || Accelerator(control.text) != static_cast<char>(letter)) continue;
    switch (control.layout.kind) {
      case rt::ControlKind::Button:
        rt::Input::Press(state.shot->id, control.layout.no);
        return true;
      case rt::ControlKind::Check:
        rt::Input::Check(state.shot->id, control.layout.no, control.value != "1");
        return true;
      case rt::ControlKind::Prompt:
        for (std::size_t next = i + 1; next < controls.size(); ++next) {
          if (Takes(state, controls[next].layout.no) != nullptr) {
            state.focus = controls[next].layout.no;
            rt::Input::Focus(state.shot->id, state.focus);
            return true;
          }
        }
        return true;
      default:
        break;
    }
  }
  return false;
}

// A key typed on the page, on control `field` of `window` (0: the window): the same table as the
// other displays. The frame's keys first, then the window's alerted keys, accelerators, Esc, and
// what the focused control does with it; a list's keys go to the window as they are.
void WebDisplay::Impl::Key(rt::WindowId window, rt::FieldNo field, rt::KeyCode key) {
  switch (key) {
    case rt::Key::F2:
      if (hooks.showMenu) hooks.showMenu();
      return;
    case rt::Key::F10:
      if (hooks.quit) hooks.quit();
      return;
    case rt::Key::F4:
    case rt::Key::Alt | rt::Key::F4:
      if (Visible(window)) rt::Input::Close(window);
      return;
    default:
      break;
  }
  WindowState* state = Find(window);
  if (state == nullptr || state->shot->hidden) return;
  Activate(window);
  const rt::WindowSnapshot& shot = *state->shot;
  const auto* focused = field != 0 ? Takes(*state, field) : nullptr;
  if (focused != nullptr && state->focus != field) {
    state->focus = field;
    rt::Input::Focus(window, field);
  }
  if (std::find(shot.alerts.begin(), shot.alerts.end(), key) != shot.alerts.end()) {
    if (focused != nullptr && focused->layout.kind == rt::ControlKind::List) {
      rt::Input::KeyOn(window, field, key);
    } else {
      rt::Input::Key(window, key);
    }
    return;
  }
  if ((key & rt::Key::Alt) != 0 && (key & ~rt::Key::Alt) < 0x80 && AcceleratorKey(*state, key & 0x7F)) return;
  // Esc is every window's close key: the window's thread decides, as with the close box.
  if (key == rt::Key::Esc) {
    rt::Input::Close(window);
    return;
  }
  if (focused == nullptr) return;
  switch (focused->layout.kind) {
    case rt::ControlKind::Button:
      if (key == rt::Key::Enter || key == rt::Key::Space) rt::Input::Press(window, field);
      break;
    case rt::ControlKind::Check:
      if (key == rt::Key::Space) rt::Input::Check(window, field, focused->value != "1");
      break;
    case rt::ControlKind::List:
      if ((key & (rt::Key::Alt | rt::Key::Ctrl)) == 0) rt::Input::KeyOn(window, field, key);
      break;
    default:
      break;
  }
}

void WebDisplay::Impl::Handle(ClientMessage& message) {
  using Kind = ClientMessage::Kind;
  if (message.kind == Kind::Login) {
    if (phase != Phase::Login || !hooks.login) {
      sodium_memzero(message.text.data(), message.text.size());
      return;
    }
    const auto refused = hooks.login(message.user, message.text);
    sodium_memzero(message.text.data(), message.text.size());
    if (!refused) loginAnswer = Json{{"t", "login"}, {"ok", true}};
    else if (!loginAnswer) loginAnswer = Json{{"t", "login"}, {"ok", false}, {"error", *refused}};
    return;
  }
  if (phase != Phase::Running) return;
  switch (message.kind) {
    case Kind::Answer: {
      const auto box = FindBox(message.box);
      if (!box) return;
      if (message.button == 0) {
        boxes.Settle(box, rt::Dismissed(*box));
      } else if (rt::Offers(*box, message.button)) {
        boxes.Settle(box, message.button);
      }
      return;
    }
    case Kind::BoxKey:
      BoxKey(message.box, message.key);
      return;
    case Kind::ShowMenu:
      if (hooks.showMenu) hooks.showMenu();
      return;
    case Kind::Quit:
      if (hooks.quit) hooks.quit();
      return;
    default:
      break;
  }
  // While a box is up it takes the page's input; the windows wait.
  if (boxes.Count() != 0) return;
  if (message.kind == Kind::Key) {
    Key(message.window, message.field, message.key);
    return;
  }
  WindowState* state = Find(message.window);
  if (state == nullptr || state->shot->hidden) return;
  Activate(message.window);
  const rt::WindowId id = message.window;
  if (message.kind == Kind::Close) {
    rt::Input::Close(id);
    return;
  }
  const auto* control = Takes(*state, message.field);
  const bool list = control != nullptr && control->layout.kind == rt::ControlKind::List;
  switch (message.kind) {
    case Kind::Focus:
      if (control != nullptr && state->focus != message.field) {
        state->focus = message.field;
        rt::Input::Focus(id, message.field);
      }
      break;
    case Kind::Press:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Button) rt::Input::Press(id, message.field);
      break;
    case Kind::Type:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Entry) {
        rt::Input::Type(id, message.field, message.text);
      }
      break;
    case Kind::Check:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Check) {
        rt::Input::Check(id, message.field, message.flag);
      }
      break;
    case Kind::Highlight:
      if (list) rt::Input::Highlight(id, message.field, message.row);
      break;
    case Kind::Choose:
      if (list) rt::Input::Choose(id, message.field, message.row);
      break;
    case Kind::Expand:
      if (list) rt::Input::ExpandNode(id, message.field, message.row);
      break;
    case Kind::Collapse:
      if (list) rt::Input::CollapseNode(id, message.field, message.row);
      break;
    default:
      break;
  }
}

void WebDisplay::Impl::Process() {
  if (woken) {
    woken = false;
    if (hooks.wake) hooks.wake();
  }
  Flush();
  while (!messages.empty()) {
    ClientMessage message = std::move(messages.front());
    messages.pop_front();
    Handle(message);
  }
  Publish();
}

WebDisplay::WebDisplay(ServerOptions options) : impl_(std::make_shared<Impl>()) {
  if (sodium_init() < 0) throw std::runtime_error("no se puede iniciar libsodium");
  if (!Loopback(options.address)) {
    throw std::runtime_error("la direccion " + options.address +
                             " no es de esta maquina: la pagina solo se sirve en una direccion local "
                             "(127.0.0.1 o ::1); desde otra maquina, use ssh -L");
  }
  impl_->index = ReadPageFile(options.page / "index.html");
  impl_->script = ReadPageFile(options.page / "app.js");
  impl_->style = ReadPageFile(options.page / "app.css");
  beast::error_code error;
  const tcp::endpoint endpoint(net::ip::make_address(options.address), options.port);
  impl_->acceptor.open(endpoint.protocol(), error);
  if (!error) impl_->acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor.bind(endpoint, error);
  if (!error) impl_->acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    throw std::runtime_error("no se puede escuchar en " + options.address + ":" + std::to_string(options.port) + " (" +
                             error.message() + ")");
  }
  impl_->token = RandomHex(24);
  impl_->options = std::move(options);
  impl_->Accept();
}

WebDisplay::~WebDisplay() {
  ReleaseWaiting();
  Shut(*impl_);
}

void WebDisplay::SetHooks(Hooks hooks) { impl_->hooks = std::move(hooks); }

std::string WebDisplay::Url() const {
  const auto address = impl_->options.address.find(':') != std::string::npos ? "[" + impl_->options.address + "]"
                                                                             : impl_->options.address;
  return "http://" + address + ":" + std::to_string(Port()) + "/?token=" + impl_->token;
}

unsigned short WebDisplay::Port() const {
  beast::error_code error;
  const auto endpoint = impl_->acceptor.local_endpoint(error);
  return error ? 0 : endpoint.port();
}

void WebDisplay::Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) {
  if (!snapshot) return;
  {
    std::lock_guard lock(impl_->mutex);
    auto& item = impl_->pending[snapshot->id];
    item.snapshot = std::move(snapshot);
    item.closed = false;
  }
  Wake();
}

void WebDisplay::Closed(rt::WindowId window) {
  {
    std::lock_guard lock(impl_->mutex);
    auto& item = impl_->pending[window];
    item.snapshot.reset();
    item.closed = true;
  }
  Wake();
}

rt::Buttons WebDisplay::Ask(const rt::MessageRequest& request) {
  auto box = std::make_shared<Box>();
  box->id = impl_->nextBox++;
  box->request = request;
  static_cast<rt::BoxChoice&>(*box) = rt::Offered(request.buttons, request.defaultButton);
  auto answer = box->answer.get_future();
  if (!impl_->boxes.Add(box)) throw impl_->boxes.Refusal();
  if (impl_->OnThread()) {
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) Step(std::chrono::milliseconds(100));
  } else {
    Wake();
  }
  return answer.get();
}

void WebDisplay::ReleaseWaiting() {
  impl_->boxes.ReleaseAll();
  Wake();
}

void WebDisplay::Wake() {
  if (impl_->wakeQueued.exchange(true)) return;
  net::post(impl_->io, [impl = impl_.get()] {
    impl->wakeQueued = false;
    impl->woken = true;
  });
}

void WebDisplay::StopAnswering() {
  impl_->boxes.Close();
  ReleaseWaiting();
}

void WebDisplay::Step(std::chrono::milliseconds timeout) {
  if (impl_->io.stopped()) impl_->io.restart();
  if (timeout.count() < 0) {
    impl_->io.run_one();
  } else {
    impl_->io.run_one_for(timeout);
  }
  impl_->io.poll();
  impl_->Process();
}

void WebDisplay::SetPhase(Phase phase, std::string text) {
  impl_->phase = phase;
  impl_->phaseText = std::move(text);
  impl_->frameDirty = true;
}

void WebDisplay::LoginRefused(std::string text, int left) {
  impl_->loginAnswer = Json{{"t", "login"}, {"ok", false}, {"error", std::move(text)}, {"left", left}};
}

void WebDisplay::SetStatus(std::string text) {
  if (impl_->status == text) return;
  impl_->status = std::move(text);
  impl_->frameDirty = true;
}

void WebDisplay::SetProcedures(std::vector<std::pair<long, std::string>> procedures) {
  if (impl_->procedures == procedures) return;
  impl_->procedures = std::move(procedures);
  impl_->frameDirty = true;
}

void WebDisplay::End(std::string text) {
  SetPhase(Phase::Ended, std::move(text));
  impl_->Flush();
  impl_->Publish();
  // What is left goes out; then the page is closed and nothing more is served.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  if (impl_->socket) impl_->socket->Close(websocket::close_code::normal);
  while (impl_->socket && std::chrono::steady_clock::now() < until) {
    if (impl_->io.stopped()) impl_->io.restart();
    impl_->io.run_one_for(std::chrono::milliseconds(50));
  }
  Shut(*impl_);
  sodium_memzero(impl_->cookie.data(), impl_->cookie.size());
  impl_->cookie.clear();
}

bool WebDisplay::Connected() const { return impl_->socket && impl_->socket->Open(); }

std::size_t WebDisplay::OpenBoxes() const { return impl_->boxes.Count(); }

}  // namespace webdisplay
