// The web display's server: the page and its files over HTTP, the one-time token traded for a
// cookie, the page's WebSocket, and the listening on loopback.
#include <sodium.h>

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "web_impl.h"

namespace webdisplay {
namespace {

constexpr const char* CookieName = "sesion";
// The most HTTP connections served at once, and how long one may take to send a request.
constexpr int MaxConnections = 16;
// The clock starts when a connection begins to wait for a request, so an idle kept-alive
// connection also ends after 20 seconds. Respond sets no time of its own: the answer is written
// under the same deadline.
constexpr std::chrono::seconds RequestTime{20};
// A page that sends more than this many messages within one second is flooding.
constexpr int MaxMessagesPerSecond = 400;
// Messages waiting to go out to a page that does not read them: past this the page is dropped.
constexpr std::size_t MaxOutgoing = 4096;
// Inclusive: a file of exactly 1048576 bytes is accepted, one byte more makes ReadPageFile throw.
constexpr std::size_t MaxPageFile = 1 << 20;

// No script, style or connection but the page's own; nothing inline, no frames, no forms.
const char* const Policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Two hex digits for each random byte: 24 bytes give the token's 48 characters, 32 give the
// cookie's 64. sodium_bin2hex also writes a closing zero, so the string is made one longer and
// loses that character afterwards.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

// The time taken does not tell where the two differ. Sizes are compared first because
// sodium_memcmp reads the same count from both. An empty `b` matches nothing, which is how a spent
// token and a cookie not yet given refuse every request.
bool SameSecret(std::string_view a, const std::string& b) {
  return !b.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string ReadPageFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("no se puede leer la pagina web " + file.string());
  std::string text;
  char block[8192];
  // A short last block fails the read but still counts: 10000 bytes come as 8192, then a failed
  // read with 1808, then a failed read with 0 that ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > MaxPageFile) throw std::runtime_error("la pagina web " + file.string() + " es demasiado grande");
  }
  return text;
}

// One HTTP connection: requests for the page and its files, the token's trade, and the upgrade to
// the WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // The socket is listed as a bare pointer so that Shut can close it; the destructor must take it
  // out again. The handlers' shared pointers keep the object alive, so it ends when a handler
  // returns without starting another operation.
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
    // A parser serves one message, so each request gets a new one with its limits set again.
    // buffer_ is kept, since it may already hold the start of the next request.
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
    // For "a=1; sesion=X" the first part is "a=1"; the rest, " sesion=X", loses its space and is
    // then compared. A wrong value does not end the search: a later cookie of the same name may
    // still match.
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
    // Shared with the handler because async_write keeps a reference to the response until it
    // completes.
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
    // Any status but 200 ends the connection, so the redirect after the token's trade makes the
    // browser connect again.
    response->keep_alive(request_.keep_alive() && status == http::status::ok);
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
      if (error || !response->keep_alive()) {
        // Only the sending side is shut here; the socket itself closes when this handler lets go
        // of the last reference to the connection.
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

  // Defined after Socket, since the upgrade needs the whole class.
  void OnRead(beast::error_code error);

  std::shared_ptr<WebDisplay::Impl> impl_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
};

}  // namespace

// The page's WebSocket.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(std::shared_ptr<WebDisplay::Impl> impl, beast::tcp_stream stream)
      : impl_(std::move(impl)), ws_(std::move(stream)) {
    // This is the address of the stream's new place inside ws_. The Connection it was moved from
    // still removes its own, different entry.
    impl_->sockets.insert(&beast::get_lowest_layer(ws_).socket());
  }
  ~Socket() { impl_->sockets.erase(&beast::get_lowest_layer(ws_).socket()); }

  void Accept(http::request<http::string_body> request) {
    // The WebSocket has its own timeouts, set on the next line; the 20 seconds left over from the
    // HTTP request would otherwise cut the page off.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(MaxMessage);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      // Opened before Attach, so that the next Publish finds a page it can send to. A failed
      // handshake never attaches and so needs no Detach.
      self->open_ = true;
      self->impl_->Attach(self);
      self->Read();
    });
  }

  // One write runs at a time. The message being written stays at the front of the queue because
  // the write uses its memory, so a size of 1 after the push means that nothing was under way.
  // With three quick sends the first starts writing and the write's handler takes the other two in
  // turn.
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
    // From here Send drops what it is given. Queued messages are discarded too, except the one
    // being written, whose memory is still in use: of five queued during a write, four go. In that
    // case the write's handler sends the close.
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

  // Reading goes on only through the Read at the end. Each refusal returns without it, so nothing
  // more is taken from a page that is being closed.
  void OnRead(beast::error_code error) {
    if (error) {
      // Beast itself closes a connection whose message is too long or whose frames are bad.
      if (error == websocket::error::message_too_big) std::cerr << "evaluacion: web: mensaje demasiado largo: se cierra la conexion.\n";
      Gone();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The second is a fixed window, not a sliding one: it starts with the first message that comes
    // a second or more after the last start. Message 401 within it closes the page.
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
    // async_read appends to the buffer, so without this the next message would be parsed joined to
    // the old one.
    buffer_.consume(buffer_.size());
    if (auto* why = std::get_if<std::string>(&read)) {
      std::cerr << "evaluacion: web: " << *why << ": se cierra la conexion.\n";
      Close(websocket::close_code::policy_error);
      return;
    }
    // Not acted on here: the message waits until Process takes it, after the network handlers of
    // that Step have run.
    impl_->messages.push_back(std::move(std::get<ClientMessage>(read)));
    Read();
  }

  void Write() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(outgoing_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      // Cleared before the choice below, because the close or the next message may start only once
      // this write is over.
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
    // A failed read, a failed write and the finished close can all lead here for the same socket;
    // the display hears of it once. The calling handler still holds a reference, so Detach may
    // drop its own.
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

namespace {

void Connection::OnRead(beast::error_code error) {
  if (error) return;  // closed, timed out, or a request over its limits: the connection goes
  request_ = parser_->release();
  // "/?token=ab" splits into the path "/" and the query "token=ab". Without a "?" the whole target
  // is the path.
  const auto target = std::string(request_.target());
  const auto mark = target.find('?');
  const std::string path = target.substr(0, mark);
  const std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);

  // Tested before the rest because an upgrade is also a GET and would otherwise be answered as a
  // page request.
  if (websocket::is_upgrade(request_)) {
    if (path != "/ws" || !query.empty() || !CookieGood(request_) || !OriginGood(request_)) {
      std::cerr << "evaluacion: web: se rechaza una conexion sin la sesion o de otro origen.\n";
      Refuse();
      return;
    }
    // The stream now belongs to the Socket, so this connection starts nothing more and ends with
    // this handler. Its place under MaxConnections is freed then: an open page does not use one
    // up.
    std::make_shared<Socket>(impl_, std::move(stream_))->Accept(std::move(request_));
    return;
  }
  if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
    Respond(http::status::method_not_allowed, "Metodo no admitido.\n");
    return;
  }
  // Any query on "/" is taken as a try at the token: "/?x=1" is refused even with a good cookie.
  if (path == "/" && !query.empty()) {
    const std::string_view prefix = "token=";
    const std::string_view given(query);
    if (given.substr(0, prefix.size()) == prefix && SameSecret(given.substr(prefix.size()), impl_->token)) {
      // Good once: the cookie takes the token's place, and the address drops it.
      sodium_memzero(impl_->token.data(), impl_->token.size());
      // Emptied as well as wiped, since SameSecret refuses an empty secret; a second use of the
      // link fails there.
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
  // Past this point everything needs the cookie. The paths are fixed names answered from memory,
  // so a request cannot reach any other file.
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
void Shut(WebDisplay::Impl& impl) {
  // Set first, so that the accept handler, which runs with an error once the acceptor closes, does
  // not start another accept. The page's socket is let go before the loop so that its Detach finds
  // nothing to do and starts no grace period.
  impl.listening = false;
  beast::error_code ignored;
  impl.acceptor.close(ignored);
  impl.grace.cancel();
  impl.socket.reset();
  // Closing a socket makes its pending operations fail; poll then runs their handlers, which drop
  // the last references, and the destructors take the sockets off the list. The loop ends when no
  // handler ran and the list is empty, or after 100 rounds. A context that ran out of work must be
  // restarted or poll would do nothing.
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
    // Each accept starts the next, after a failed one too; only the end of listening breaks the
    // chain.
    if (!self->listening) return;
    if (!error) {
      // With 16 being served, the next caller is closed unanswered, and accepting goes on.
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
  // The old socket's close finishes later. Detach then sees that it is no longer the current one,
  // so a reload starts no grace period.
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
    // A cancelled wait arrives with an error. One that had already run out when a new page came
    // arrives without, hence the look at the socket as well.
    if (error || self->socket || self->goneCalled) return;
    self->goneCalled = true;
    std::cerr << "evaluacion: web: la pagina se cerro: la sesion termina.\n";
    if (self->hooks.gone) self->hooks.gone();
  });
}

void WebDisplay::Impl::Send(const Json& message) {
  // Text that is not valid UTF-8 gets replacement characters; by default dump would throw.
  if (socket && socket->Open()) socket->Send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool WebDisplay::Impl::PageOpen() const { return socket && socket->Open(); }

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
  // Must come before bind to have effect. Each step runs only if the one before it worked, so the
  // message below reports the first failure.
  if (!error) impl_->acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor.bind(endpoint, error);
  if (!error) impl_->acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    throw std::runtime_error("no se puede escuchar en " + options.address + ":" + std::to_string(options.port) + " (" +
                             error.message() + ")");
  }
  // Made before the first accept. Handlers run only inside Step, End or Shut, so no request is
  // answered during construction.
  impl_->token = RandomHex(24);
  impl_->options = std::move(options);
  impl_->Accept();
}

WebDisplay::~WebDisplay() {
  // Threads blocked in Ask are let go before the network is taken down.
  ReleaseWaiting();
  Shut(*impl_);
}

std::string WebDisplay::Url() const {
  // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
  // "[::1]".
  const auto address = impl_->options.address.find(':') != std::string::npos ? "[" + impl_->options.address + "]"
                                                                             : impl_->options.address;
  return "http://" + address + ":" + std::to_string(Port()) + "/?token=" + impl_->token;
}

unsigned short WebDisplay::Port() const {
  beast::error_code error;
  // Asked of the socket, so port 0 in the options yields the number the system chose. Once the
  // acceptor is closed the answer is 0.
  const auto endpoint = impl_->acceptor.local_endpoint(error);
  return error ? 0 : endpoint.port();
}

void WebDisplay::End(std::string text) {
  // The phase changes first: Detach starts no grace period in Phase::Ended, so closing the page
  // below does not call the gone hook.
  SetPhase(Phase::Ended, std::move(text));
  impl_->Flush();
  impl_->Publish();
  // What is left goes out; then the page is closed and nothing more is served.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  if (impl_->socket) impl_->socket->Close(websocket::close_code::normal);
  // Nobody else need call Step here: this loop runs the handlers itself until Detach clears the
  // socket or two seconds have passed.
  while (impl_->socket && std::chrono::steady_clock::now() < until) {
    if (impl_->io.stopped()) impl_->io.restart();
    impl_->io.run_one_for(std::chrono::milliseconds(50));
  }
  Shut(*impl_);
  sodium_memzero(impl_->cookie.data(), impl_->cookie.size());
  impl_->cookie.clear();
}

bool WebDisplay::Connected() const { return impl_->PageOpen(); }

}  // namespace webdisplay
