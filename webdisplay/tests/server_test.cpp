// The web display's server through real sockets on loopback: the one-time token and the cookie,
// what the page's files and the WebSocket ask of a request, what closes a connection, boxes
// answered from the page, and the session's end when the page stays away.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/keys.h"
#include "runtime/message.h"
#include "testsupport/files.h"
#include "testsupport/live_window.h"
#include "testsupport/scratch.h"
#include "webdisplay/protocol.h"
#include "webdisplay/web_display.h"

namespace webdisplay {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr auto Bound = 10s;
const char* const Index = "<!DOCTYPE html><html lang=\"es\"><title>prueba</title></html>";

struct Answer {
  unsigned status = 0;
  std::string cookie;    // Set-Cookie
  std::string location;
  std::string policy;    // Content-Security-Policy
  std::string type;
  std::string body;
};

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(folder_ / "index.html", Index);
    testsupport::WriteFile(folder_ / "app.js", "'use strict';");
    testsupport::WriteFile(folder_ / "app.css", "body {}");
    ServerOptions options;
    options.page = folder_.Path();
    options.grace = 300ms;
    display_ = std::make_shared<WebDisplay>(options);
    display_->SetHooks({.login = [this](const std::string& user, std::string& password) -> std::optional<std::string> {
                          logins_.push_back(user + "/" + password);
                          return std::string("clave incorrecta");
                        },
                        .showMenu = [this] { ++menus_; },
                        .gone = [this] { ++gone_; }});
    port_ = display_->Port();
  }
  void TearDown() override { display_.reset(); }

  // Runs `client` on a thread of its own while the display takes its turns here.
  template <typename F>
  auto Serve(F client) {
    auto done = std::async(std::launch::async, client);
    const auto until = std::chrono::steady_clock::now() + Bound;
    while (done.wait_for(0s) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the client did not finish within the bound";
        // Closes every connection, so the client ends; a box the display still holds, or the
        // process's display being this one, would keep it.
        display_->StopAnswering();
        if (rt::CurrentDisplay() == display_) rt::SetDisplay(nullptr);
        display_.reset();
        break;
      }
      display_->Step(5ms);
    }
    return done.get();
  }

  // Turns of the display until `condition` holds, at most the bound.
  template <typename F>
  bool StepUntil(F condition) {
    const auto until = std::chrono::steady_clock::now() + Bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      display_->Step(5ms);
    }
    return true;
  }

  Answer Get(std::string target, std::string cookie = {}, http::verb verb = http::verb::get) const {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port_});
    http::request<http::empty_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {response.result_int(), std::string(response[http::field::set_cookie]),
            std::string(response[http::field::location]), std::string(response["Content-Security-Policy"]),
            std::string(response[http::field::content_type]), response.body()};
  }

  // The session cookie, traded for the token.
  std::string Login() {
    const auto url = display_->Url();
    const auto token = url.substr(url.find("/?token="));
    const auto answer = Serve([&] { return Get(token); });
    EXPECT_EQ(answer.status, 303U);
    return answer.cookie.substr(0, answer.cookie.find(';'));
  }

  using Socket = websocket::stream<tcp::socket>;
  // A WebSocket to the page's address; the handshake's status when it is refused.
  std::unique_ptr<Socket> Open(net::io_context& io, const std::string& origin, const std::string& cookie,
                               unsigned* refused = nullptr) const {
    auto ws = std::make_unique<Socket>(io);
    ws->next_layer().connect({net::ip::make_address("127.0.0.1"), port_});
    ws->set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
      if (!origin.empty()) request.set(http::field::origin, origin);
      if (!cookie.empty()) request.set(http::field::cookie, cookie);
    }));
    websocket::response_type response;
    beast::error_code error;
    ws->handshake(response, "127.0.0.1:" + std::to_string(port_), "/ws", error);
    if (refused != nullptr) *refused = response.result_int();
    return error ? nullptr : std::move(ws);
  }
  // The status of a WebSocket handshake written by hand.
  unsigned Handshake(const std::string& origin, const std::string& cookie) const {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port_});
    std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                          "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    request += "\r\n";
    net::write(socket, net::buffer(request));
    std::string line;
    net::read_until(socket, net::dynamic_buffer(line), "\r\n");
    return line.rfind("HTTP/1.1 ", 0) == 0 ? static_cast<unsigned>(std::stoul(line.substr(9, 3))) : 0;
  }
  std::string Own() const { return "http://127.0.0.1:" + std::to_string(port_); }

  static nlohmann::json Next(Socket& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
  }
  // Reads until the server closes; its close code, or 0 when it never did.
  static int ClosedWith(Socket& ws) {
    for (int i = 0; i < 10000; ++i) {
      beast::flat_buffer buffer;
      beast::error_code error;
      ws.read(buffer, error);
      if (error) return error == websocket::error::closed ? static_cast<int>(ws.reason().code) : -1;
    }
    return 0;
  }

  testsupport::ScratchFolder folder_{"web"};
  std::shared_ptr<WebDisplay> display_;
  unsigned short port_ = 0;
  std::vector<std::string> logins_;
  int menus_ = 0;
  int gone_ = 0;
};

TEST_F(Server, TheTokenIsGoodOnceAndBecomesAStrictHttpOnlyCookie) {
  const auto url = display_->Url();
  ASSERT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(port_) + "/?token=", 0), 0U) << url;
  const auto target = url.substr(url.find("/?token="));
  const std::string token = target.substr(8);
  EXPECT_EQ(token.size(), 48U);
  std::string wrong = token;
  wrong.back() = wrong.back() == '0' ? '1' : '0';

  struct Seen {
    Answer wrong, shorter, first, again, bare;
  };
  const auto seen = Serve([&] {
    return Seen{Get("/?token=" + wrong), Get("/?token=" + token.substr(0, 47)), Get(target), Get(target), Get("/")};
  });
  EXPECT_EQ(seen.wrong.status, 403U);
  EXPECT_EQ(seen.shorter.status, 403U);
  EXPECT_EQ(seen.first.status, 303U);
  EXPECT_EQ(seen.first.location, "/");
  EXPECT_EQ(seen.again.status, 403U) << "the token works a second time";
  EXPECT_EQ(seen.bare.status, 403U);
  const auto& cookie = seen.first.cookie;
  ASSERT_EQ(cookie.rfind("sesion=", 0), 0U) << cookie;
  EXPECT_EQ(cookie.substr(cookie.find(';')), "; Path=/; HttpOnly; SameSite=Strict");
  const auto value = cookie.substr(7, cookie.find(';') - 7);
  EXPECT_EQ(value.size(), 64U);
  EXPECT_EQ(cookie.find(token), std::string::npos);
  EXPECT_EQ(display_->Url().find(token), std::string::npos) << "the used token is still offered";

  const std::string pair = "sesion=" + value;
  struct Pages {
    Answer index, script, style, missing, post, other;
  };
  const auto pages = Serve([&] {
    return Pages{Get("/", "otra=1; " + pair), Get("/app.js", pair), Get("/app.css", pair), Get("/nada", pair),
                 Get("/", pair, http::verb::post), Get("/", "sesion=" + std::string(64, '0'))};
  });
  EXPECT_EQ(pages.index.status, 200U);
  EXPECT_EQ(pages.index.body, Index);
  EXPECT_EQ(pages.index.type, "text/html; charset=utf-8");
  EXPECT_NE(pages.index.policy.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(pages.index.policy.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(pages.index.policy.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(pages.script.status, 200U);
  EXPECT_EQ(pages.script.body, "'use strict';");
  EXPECT_EQ(pages.script.type, "text/javascript; charset=utf-8");
  EXPECT_EQ(pages.style.body, "body {}");
  EXPECT_EQ(pages.missing.status, 404U);
  EXPECT_EQ(pages.post.status, 405U);
  EXPECT_EQ(pages.other.status, 403U);
}

TEST_F(Server, TheWebSocketNeedsTheCookieAndThePagesOwnOrigin) {
  const auto cookie = Login();
  struct Tried {
    unsigned foreign = 0, none = 0, otherPort = 0, noCookie = 0, own = 0;
    std::string first;
  };
  const auto tried = Serve([&] {
    Tried t;
    t.foreign = Handshake("http://ajeno.example", cookie);
    t.none = Handshake("", cookie);
    t.otherPort = Handshake("http://127.0.0.1:1", cookie);
    t.noCookie = Handshake(Own(), "");
    net::io_context io;
    auto ws = Open(io, Own(), cookie, &t.own);
    if (ws) t.first = Next(*ws)["t"];
    return t;
  });
  EXPECT_EQ(tried.foreign, 403U);
  EXPECT_EQ(tried.none, 403U);
  EXPECT_EQ(tried.otherPort, 403U);
  EXPECT_EQ(tried.noCookie, 403U);
  EXPECT_EQ(tried.own, 101U);
  EXPECT_EQ(tried.first, "frame");
}

TEST_F(Server, ABadMessageClosesTheConnectionAndTheSessionGoesOn) {
  const auto cookie = Login();
  struct Case {
    const char* name;
    std::string message;
    bool binary;
    int code;  // the close code the server sends
  };
  const std::vector<Case> cases = {
      {"not JSON", "no es json", false, 1008},
      {"an unknown kind", R"({"t":"borrar"})", false, 1008},
      {"a member too many", R"({"t":"menu","w":1})", false, 1008},
      {"binary", R"({"t":"menu"})", true, 1003},
      {"too long", "{\"t\":\"menu\"}" + std::string(MaxMessage, ' '), false, 1009},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    const int code = Serve([&] {
      net::io_context io;
      auto ws = Open(io, Own(), cookie);
      if (!ws) return -2;
      Next(*ws);
      ws->binary(one.binary);
      ws->write(net::buffer(one.message));
      return ClosedWith(*ws);
    });
    EXPECT_EQ(code, one.code);
  }
  // A flood: more messages in a second than a person sends.
  const int flooded = Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    if (!ws) return -2;
    Next(*ws);
    beast::error_code error;
    for (int i = 0; i < 2000 && !error; ++i) ws->write(net::buffer(std::string(R"({"t":"menu"})")), error);
    return ClosedWith(*ws);
  });
  EXPECT_EQ(flooded, 1008);
  EXPECT_EQ(menus_, 0) << "the frame's button works before the login";
  // After all that, the page connects again and its login reaches the host.
  const auto answer = Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    if (!ws) return nlohmann::json();
    Next(*ws);
    ws->write(net::buffer(std::string(R"({"t":"login","user":"ana","password":"demo"})")));
    return Next(*ws);
  });
  EXPECT_EQ(answer, nlohmann::json::parse(R"({"t":"login","ok":false,"error":"clave incorrecta"})"));
  EXPECT_EQ(logins_, std::vector<std::string>{"ana/demo"});
  EXPECT_EQ(gone_, 0);
}

TEST_F(Server, APageAwayForTheGraceTimeEndsTheSession) {
  const auto cookie = Login();
  Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    if (ws) {
      Next(*ws);
      ws->close(websocket::close_code::going_away);
    }
    return 0;
  });
  EXPECT_TRUE(StepUntil([&] { return gone_ == 1; })) << "the session did not end after the page left";
}

struct BoxCase {
  rt::Buttons buttons;
  rt::Buttons preset;
  std::vector<rt::KeyCode> keys;
  rt::Buttons expected;
};

TEST_F(Server, ABoxIsAnsweredByTheKeysOfTheOtherDisplays) {
  const auto cookie = Login();
  display_->SetPhase(WebDisplay::Phase::Running);
  using namespace rt::Button;
  const std::vector<BoxCase> cases = {
      {Yes | No, None, {'N'}, No},
      {Yes | No, None, {rt::Key::Alt | 'S'}, Yes},
      {Yes | No, No, {rt::Key::Enter}, No},          // Enter: the default one
      {Yes | No, None, {rt::Key::Right, rt::Key::Space}, No},
      {Yes | No, None, {rt::Key::Right, rt::Key::Right, rt::Key::Enter}, Yes},  // round again
      {Yes | No, None, {rt::Key::Left, rt::Key::Enter}, No},
      {Yes | No | Cancel, None, {rt::Key::Esc}, Cancel},  // Esc: Cancel, No or Ok, the first offered
      {Yes | No, None, {rt::Key::Esc}, No},
      {Ok, None, {rt::Key::Esc}, Ok},
      {Abort | Retry | Ignore, None, {'X', 'R'}, Retry},  // a letter of no button does nothing
      {Abort | Retry | Ignore, None, {'B'}, Abort},
      {Ok | Help, None, {'Y'}, Help},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(testing::Message() << "botones " << one.buttons << ", primera tecla " << one.keys.front());
    auto asked = std::async(std::launch::async, [&] {
      return display_->Ask({.text = "Texto", .caption = "Titulo", .buttons = one.buttons, .defaultButton = one.preset});
    });
    const auto box = Serve([&] {
      net::io_context io;
      auto ws = Open(io, Own(), cookie);
      nlohmann::json seen;
      if (!ws) return seen;
      for (int i = 0; i < 20 && seen.is_null(); ++i) {
        auto message = Next(*ws);
        if (message["t"] == "box") seen = message;
      }
      for (const auto key : one.keys) {
        ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", seen["b"]}, {"k", key}}.dump()));
      }
      return seen;
    });
    EXPECT_EQ(box["text"], "Texto");
    EXPECT_EQ(box["caption"], "Titulo");
    ASSERT_TRUE(StepUntil([&] { return asked.wait_for(0s) == std::future_status::ready; })) << "the box got no answer";
    EXPECT_EQ(asked.get(), one.expected);
  }
  // A button the box does not offer answers nothing; one it offers does.
  auto asked = std::async(std::launch::async, [&] { return display_->Ask({.text = "Otro", .buttons = Yes | No}); });
  Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    nlohmann::json seen;
    while (ws && seen.is_null()) {
      auto message = Next(*ws);
      if (message["t"] == "box") seen = message;
    }
    if (!ws) return 0;
    EXPECT_EQ(seen["buttons"], nlohmann::json::parse(R"([{"b":2,"text":"&Si"},{"b":4,"text":"&No"}])"));
    ws->write(net::buffer(nlohmann::json{{"t", "answer"}, {"b", seen["b"]}, {"button", Cancel}}.dump()));
    ws->write(net::buffer(nlohmann::json{{"t", "answer"}, {"b", seen["b"]}, {"button", Yes}}.dump()));
    return 0;
  });
  ASSERT_TRUE(StepUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), Yes);
  // Closed on the page without a button, a box answers as Esc does: Cancel, No or Ok, the first offered.
  for (const auto& [buttons, expected] : {std::pair(Yes | No | Cancel, Cancel), std::pair(Yes | No, No)}) {
    SCOPED_TRACE(testing::Message() << "botones " << buttons);
    auto closed = std::async(std::launch::async, [&] { return display_->Ask({.text = "Cerrada", .buttons = buttons}); });
    Serve([&] {
      net::io_context io;
      auto ws = Open(io, Own(), cookie);
      nlohmann::json seen;
      for (int i = 0; ws && i < 20 && seen.is_null(); ++i) {
        auto message = Next(*ws);
        if (message["t"] == "box" && message["text"] == "Cerrada") seen = message;
      }
      if (!seen.is_null()) ws->write(net::buffer(nlohmann::json{{"t", "answer"}, {"b", seen["b"]}, {"button", 0}}.dump()));
      return 0;
    });
    const bool answered = StepUntil([&] { return closed.wait_for(0s) == std::future_status::ready; });
    if (!answered) display_->ReleaseWaiting();
    ASSERT_TRUE(answered) << "the box got no answer";
    EXPECT_EQ(closed.get(), expected);
  }
}

// A key that moves the mark sends the box to the page again, the button now marked in it, so that
// the page shows the button Enter would answer with.
TEST_F(Server, TheMarkThatMovesGoesBackToThePage) {
  const auto cookie = Login();
  display_->SetPhase(WebDisplay::Phase::Running);
  using namespace rt::Button;
  auto asked = std::async(std::launch::async, [&] {
    return display_->Ask({.text = "Marca", .buttons = Yes | No | Cancel, .defaultButton = No});
  });
  const auto marks = Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    std::vector<rt::Buttons> seen;  // the button marked in each box the page was sent
    if (!ws) return seen;
    const auto nextBox = [&] {
      for (int i = 0; i < 50; ++i) {
        auto message = Next(*ws);
        if (message["t"] == "box") return message;
      }
      return nlohmann::json();
    };
    auto box = nextBox();
    if (box.is_null()) return seen;
    seen.push_back(box["current"]);
    for (const rt::KeyCode key : {rt::Key::Right, rt::Key::Right, rt::Key::Left}) {
      ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", box["b"]}, {"k", key}}.dump()));
      const auto again = nextBox();
      if (again.is_null()) return seen;
      EXPECT_EQ(again["b"], box["b"]) << "the same box, sent again";
      seen.push_back(again["current"]);
    }
    ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", box["b"]}, {"k", rt::Key::Enter}}.dump()));
    // Keys and answers for a box that is gone, or never was, change nothing.
    ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", box["b"]}, {"k", rt::Key::Right}}.dump()));
    ws->write(net::buffer(nlohmann::json{{"t", "answer"}, {"b", box["b"]}, {"button", Yes}}.dump()));
    ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", 999999}, {"k", rt::Key::Enter}}.dump()));
    return seen;
  });
  // No marked first, then Cancel, round to Yes, back to Cancel.
  EXPECT_EQ(marks, (std::vector<rt::Buttons>{No, Cancel, Yes, Cancel}));
  ASSERT_TRUE(StepUntil([&] { return asked.wait_for(0s) == std::future_status::ready; })) << "the box got no answer";
  EXPECT_EQ(asked.get(), Cancel);

  // The display still answers the next box.
  auto next = std::async(std::launch::async, [&] { return display_->Ask({.text = "Otra", .buttons = Ok | Cancel}); });
  Serve([&] {
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    nlohmann::json seen;
    for (int i = 0; ws && i < 50 && seen.is_null(); ++i) {
      auto message = Next(*ws);
      if (message["t"] == "box" && message["text"] == "Otra") seen = message;
    }
    if (!seen.is_null()) ws->write(net::buffer(nlohmann::json{{"t", "boxkey"}, {"b", seen["b"]}, {"k", 'C'}}.dump()));
    return 0;
  });
  ASSERT_TRUE(StepUntil([&] { return next.wait_for(0s) == std::future_status::ready; })) << "the next box got no answer";
  EXPECT_EQ(next.get(), Cancel);
}

// At the run's end nobody answers: a box waiting is released and a box asked later fails at once,
// both with rt::NoAnswer, and none stays open.
TEST_F(Server, BoxesGetNoAnswerOnceTheRunStopsAnswering) {
  const auto ask = [this] {
    return std::async(std::launch::async, [this] {
      try {
        display_->Ask({.text = "Texto", .buttons = rt::Button::Ok});
        return false;
      } catch (const rt::NoAnswer&) {
        return true;
      }
    });
  };
  auto waiting = ask();
  ASSERT_TRUE(StepUntil([&] { return display_->OpenBoxes() == 1; })) << "the box was not asked";
  display_->StopAnswering();
  const bool released = StepUntil([&] { return waiting.wait_for(0s) == std::future_status::ready; });
  EXPECT_TRUE(released) << "the waiting box was not released";
  auto later = ask();
  const bool refused = StepUntil([&] { return later.wait_for(0s) == std::future_status::ready; });
  EXPECT_TRUE(refused) << "a box asked after the end waits for an answer";
  if (!released || !refused) display_->ReleaseWaiting();
  EXPECT_TRUE(waiting.get());
  EXPECT_TRUE(later.get());
  EXPECT_EQ(display_->OpenBoxes(), 0U);
}

namespace Field {
constexpr rt::FieldNo Find = 1, Exact = 2, Expand = 3, Collapse = 4, Tree = 5, Hidden = 6;
}

// A menu's shape: the search, a check box, two buttons (one with an accelerator), a tree, and a
// button that does not show.
rt::WindowLayout MenuLayout() {
  using rt::ControlKind;
  rt::WindowLayout layout{.name = "Prueba001", .caption = "Ventana de prueba", .at = {rt::DefaultSize, rt::DefaultSize, 222, 362}};
  layout.controls = {
      {.no = Field::Find, .name = "?loc:find", .kind = ControlKind::Entry, .at = {7, 18, 60, 10}, .picture = "@s20"},
      {.no = Field::Exact, .name = "?LOC:EXACT", .kind = ControlKind::Check, .at = {199, 18, 10, 10}},
      {.no = Field::Expand, .name = "?Button7", .kind = ControlKind::Button, .at = {87, 30, 77, 14}, .text = "&Expandir Todo"},
      {.no = Field::Collapse, .name = "?Button8", .kind = ControlKind::Button, .at = {13, 30, 73, 14}, .text = "Contraer Todo"},
      {.no = Field::Tree, .name = "?List1", .kind = ControlKind::List, .at = {4, 61, 215, 300}, .tree = true},
      {.no = Field::Hidden, .name = "?Button9", .kind = ControlKind::Button, .at = {4, 2, 20, 10}, .text = "&Oculto"},
  };
  return layout;
}

std::vector<rt::ListRow> TreeRows() {
  return {{.text = "Evaluaciones", .level = -1}, {.text = "Plan de Accion", .level = 2}, {.text = "Transacciones", .level = 2},
          {.text = "Reportes", .level = 1},      {.text = "Administracion", .level = 1}};
}

// The events the user caused, as text for a whole-sequence comparison: the window's opening and
// sizes left out.
std::vector<std::string> UserEvents(const testsupport::LiveWindow& window) {
  std::vector<std::string> texts;
  for (const auto& seen : window.Events()) {
    if (seen.code == rt::Event::Sized || seen.code == rt::Event::OpenWindow) continue;
    std::string text = std::to_string(seen.code) + " f" + std::to_string(seen.field) + " k" + std::to_string(seen.key);
    if (const auto* value = std::get_if<long>(&seen.input)) text += " =" + std::to_string(*value);
    if (const auto* value = std::get_if<std::string>(&seen.input)) text += " '" + *value + "'";
    texts.push_back(text);
  }
  return texts;
}
std::string Event(rt::EventCode code, rt::FieldNo field, rt::KeyCode key) {
  return std::to_string(code) + " f" + std::to_string(field) + " k" + std::to_string(key);
}

// The key table of the other displays, from the page's messages: list keys go to the window as
// they are, an alerted key stays the window's, Alt+letter presses its button, Ctrl on a list and
// keys on a control that does not show go nowhere, F2 and F10 are the frame's, Esc and F4 ask the
// window to close.
TEST_F(Server, KeysGoToTheWindowAsFromTheOtherDisplays) {
  rt::SetDisplay(display_);
  display_->SetPhase(WebDisplay::Phase::Running);
  int quits = 0;
  display_->SetHooks({.showMenu = [this] { ++menus_; }, .quit = [&] { ++quits; }});
  const auto cookie = Login();
  for (const rt::KeyCode closing : {rt::Key::Esc, rt::KeyCode{rt::Key::F1 + 3}}) {
    SCOPED_TRACE(closing);
    testsupport::LiveWindow window(MenuLayout(), Field::Tree, TreeRows(), {rt::Key::AltF12});
    window.Do([](rt::Window& w, auto&) {
      w.Select(Field::Tree, 1);
      w.SetHidden(Field::Hidden, true);
    });
    const auto id = window.Id();
    const auto key = [&](rt::FieldNo field, rt::KeyCode code) {
      return nlohmann::json{{"t", "key"}, {"w", id}, {"f", field}, {"k", code}}.dump();
    };
    const std::vector<std::string> sent = {
        key(Field::Tree, rt::Key::Down),
        key(Field::Tree, rt::Key::Up),
        key(Field::Tree, rt::Key::Right),
        key(Field::Tree, rt::Key::Ctrl | rt::Key::Down),  // nothing
        key(Field::Tree, rt::Key::Alt | 'E'),
        key(Field::Tree, rt::Key::Alt | 'O'),             // the hidden button's: nothing
        key(Field::Tree, rt::Key::AltF12),
        key(Field::Hidden, rt::Key::Enter),                // on a control that does not show: nothing
        key(Field::Tree, rt::Key::F1 + 1),                 // F2: "Mostrar menu"
        key(Field::Tree, rt::Key::F1 + 9),                 // F10: "Salir"
        nlohmann::json{{"t", "highlight"}, {"w", id}, {"f", Field::Tree}, {"r", 4}}.dump(),
        nlohmann::json{{"t", "choose"}, {"w", id}, {"f", Field::Tree}, {"r", 5}}.dump(),
        nlohmann::json{{"t", "collapse"}, {"w", id}, {"f", Field::Tree}, {"r", 1}}.dump(),
        nlohmann::json{{"t", "focus"}, {"w", id}, {"f", Field::Find}}.dump(),
        nlohmann::json{{"t", "type"}, {"w", id}, {"f", Field::Find}, {"v", "accion"}}.dump(),
        nlohmann::json{{"t", "check"}, {"w", id}, {"f", Field::Exact}, {"v", true}}.dump(),
        nlohmann::json{{"t", "press"}, {"w", id}, {"f", Field::Collapse}}.dump(),
        key(Field::Collapse, rt::Key::Enter),
        key(Field::Collapse, closing),
    };
    Serve([&] {
      net::io_context io;
      auto ws = Open(io, Own(), cookie);
      if (!ws) return 0;
      // The page acts on what it shows: the window first.
      for (int i = 0; i < 50; ++i) {
        const auto message = Next(*ws);
        if (message["t"] == "window" && message["id"] == id) break;
      }
      for (const auto& message : sent) ws->write(net::buffer(message));
      ws->close(websocket::close_code::going_away);  // after every message: they are read in order
      return 0;
    });
    const std::vector<std::string> expected = {
        Event(rt::Event::NewSelection, Field::Tree, rt::Key::Down) + " =4",
        Event(rt::Event::NewSelection, Field::Tree, rt::Key::Up) + " =1",
        Event(rt::Event::ExpandNode, Field::Tree, rt::Key::Right) + " =1",
        Event(rt::Event::Accepted, Field::Expand, rt::Key::MouseLeft),
        Event(rt::Event::AlertKey, 0, rt::Key::AltF12),
        Event(rt::Event::NewSelection, Field::Tree, rt::Key::MouseLeft) + " =4",
        Event(rt::Event::Accepted, Field::Tree, rt::Key::MouseLeft2) + " =5",
        Event(rt::Event::CollapseNode, Field::Tree, rt::Key::MouseLeft) + " =1",
        Event(rt::Event::Selected, Field::Find, 0),
        Event(rt::Event::Accepted, Field::Find, rt::Key::Enter) + " 'accion'",
        Event(rt::Event::Accepted, Field::Exact, rt::Key::MouseLeft) + " =1",
        Event(rt::Event::Accepted, Field::Collapse, rt::Key::MouseLeft),
        Event(rt::Event::Selected, Field::Collapse, 0),
        Event(rt::Event::Accepted, Field::Collapse, rt::Key::MouseLeft),
        Event(rt::Event::CloseWindow, 0, 0),
    };
    // Where the focus is as the keys begin (the window's first control, or the tree once the
    // key came from it) depends on which came first, the window's highlight or the display's
    // focus: not this test's.
    const auto events = [&] {
      auto all = UserEvents(window);
      while (!all.empty() && all.front().rfind(std::to_string(rt::Event::Selected) + " ", 0) == 0) all.erase(all.begin());
      return all;
    };
    ASSERT_TRUE(StepUntil([&] { return events().size() >= expected.size(); })) << ::testing::PrintToString(events());
    EXPECT_EQ(events(), expected);
  }
  EXPECT_EQ(menus_, 2);
  EXPECT_EQ(quits, 2);
  rt::SetDisplay(nullptr);
}

// Holds a window's thread in a change until the test lets it go, at the latest when it ends.
class Hold {
 public:
  explicit Hold(testsupport::LiveWindow& window, testsupport::LiveWindow::Change then = {}) {
    window.Do([go = go_.get_future().share(), then = std::move(then)](rt::Window& w, auto& rows) {
      go.wait();
      if (then) then(w, rows);
    });
  }
  ~Hold() { Release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void Release() {
    if (released_.exchange(true)) return;
    go_.set_value();
  }

 private:
  std::promise<void> go_;
  std::atomic<bool> released_{false};
};

// A control in a window message of the page; null when it has none of that number (or there was
// no message).
nlohmann::json ControlIn(const nlohmann::json& window, rt::FieldNo field) {
  if (!window.is_object() || !window.contains("controls")) return nullptr;
  for (const auto& control : window["controls"]) {
    if (control["no"] == field) return control;
  }
  return nullptr;
}
std::string ValueOf(const nlohmann::json& window, rt::FieldNo field) {
  const auto control = ControlIn(window, field);
  return control.is_null() ? "(no esta)" : control["value"].get<std::string>();
}
rt::FieldNo FocusOf(const nlohmann::json& window) { return window.is_object() ? window.value("focus", -1) : -1; }

// A text the page sent stands in the window as the page is sent it until the window has taken it:
// in the window sent again for its focus alone, and in a picture the window drew before it took the
// text; the picture that answers it carries the window's own text, even when the window dropped it.
TEST_F(Server, ASentTextStandsUntilTheWindowHasTakenIt) {
  struct Unset {
    ~Unset() { rt::SetDisplay(nullptr); }
  } unset;
  rt::SetDisplay(display_);
  display_->SetPhase(WebDisplay::Phase::Running);
  const auto cookie = Login();
  testsupport::LiveWindow window(MenuLayout(), Field::Tree, TreeRows());
  const auto id = window.Id();
  const auto message = [&](const char* kind, rt::FieldNo field) {
    return nlohmann::json{{"t", kind}, {"w", id}, {"f", field}};
  };
  const auto typed = [&](const char* text) {
    auto type = message("type", Field::Find);
    type["v"] = text;
    return type.dump();
  };
  // The next window message that `wanted` takes; null when none comes among the next ones.
  const auto next = [&](Socket& ws, const std::function<bool(const nlohmann::json&)>& wanted) {
    for (int i = 0; i < 100; ++i) {
      auto one = Next(ws);
      if (one["t"] == "window" && one["id"] == id && wanted(one)) return one;
    }
    return nlohmann::json();
  };
  const auto any = [](const nlohmann::json&) { return true; };

  // The window is busy: the page types, then the focus moves on, twice. The window goes to the page
  // again for each move, once, with the text sent.
  Hold busy(window);
  struct Moves {
    nlohmann::json first, typed, further;
  };
  const auto moves = Serve([&] {
    Moves seen;
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    if (!ws) return seen;
    seen.first = next(*ws, any);
    ws->write(net::buffer(typed("accion")));
    ws->write(net::buffer(message("focus", Field::Tree).dump()));
    seen.typed = next(*ws, any);
    ws->write(net::buffer(message("focus", Field::Exact).dump()));
    seen.further = next(*ws, any);
    return seen;
  });
  ASSERT_NE(display_, nullptr);
  EXPECT_EQ(FocusOf(moves.first), Field::Find);
  EXPECT_EQ(ValueOf(moves.first, Field::Find), "");
  EXPECT_EQ(FocusOf(moves.typed), Field::Tree);
  EXPECT_EQ(ValueOf(moves.typed, Field::Find), "accion");
  EXPECT_EQ(FocusOf(moves.further), Field::Exact) << "the window went again with nothing new";
  EXPECT_EQ(ValueOf(moves.further, Field::Find), "accion");
  busy.Release();
  const auto accepted = [&] {
    std::vector<std::string> texts;
    for (const auto& seen : window.Events()) {
      if (seen.code == rt::Event::Accepted && seen.field == Field::Find) texts.push_back(std::get<std::string>(seen.input));
    }
    return texts;
  };
  ASSERT_TRUE(StepUntil([&] { return !accepted().empty(); })) << "the window did not take the text";

  // Busy again, the window draws its entry disabled before it takes the next text, which it then
  // drops, and asks something: the page sees the text it sent until the window's answer. The
  // frame's menu button, sent after the text, lets the window go once the display has the text.
  Hold asking(window, [](rt::Window& w, auto&) {
    w.SetDisabled(Field::Find, true);
    w.Redraw();
    rt::Message("Un momento", "Prueba", rt::Icon::Information, rt::Button::Ok, rt::Button::Ok);
  });
  display_->SetHooks({.showMenu = [&] { asking.Release(); }});
  struct Seen {
    nlohmann::json before, drawn, answered;
  };
  const auto seen = Serve([&] {
    Seen seen;
    net::io_context io;
    auto ws = Open(io, Own(), cookie);
    if (!ws) return seen;
    seen.before = next(*ws, any);
    ws->write(net::buffer(typed("otra cosa")));
    ws->write(net::buffer(std::string(R"({"t":"menu"})")));
    // The box and the window's picture drawn before it come in either order.
    nlohmann::json box;
    for (int i = 0; i < 100 && (box.is_null() || seen.drawn.is_null()); ++i) {
      auto one = Next(*ws);
      if (one["t"] == "box") box = one;
      if (one["t"] == "window" && one["id"] == id && ControlIn(one, Field::Find)["disabled"] == true) seen.drawn = one;
    }
    if (box.is_null()) return seen;
    ws->write(net::buffer(nlohmann::json{{"t", "answer"}, {"b", box["b"]}, {"button", rt::Button::Ok}}.dump()));
    seen.answered = next(*ws, [](const nlohmann::json& w) { return ValueOf(w, Field::Find) != "otra cosa"; });
    return seen;
  });
  EXPECT_EQ(ValueOf(seen.before, Field::Find), "accion") << "what the window made of the first text";
  EXPECT_EQ(ValueOf(seen.drawn, Field::Find), "otra cosa");
  EXPECT_EQ(ValueOf(seen.answered, Field::Find), "accion") << "what the window kept of the dropped text";
  EXPECT_EQ(accepted(), std::vector<std::string>{"accion"});
}

TEST(Loopback, OnlyAddressesOfThisMachine) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(Loopback(address)) << address;
  for (const char* address : {"0.0.0.0", "192.168.1.10", "::", "localhost", "", "127.0.0.1:80"}) {
    EXPECT_FALSE(Loopback(address)) << address;
  }
  testsupport::ScratchFolder folder("web");
  ServerOptions options;
  options.address = "0.0.0.0";
  options.page = folder.Path();
  EXPECT_THROW(WebDisplay{options}, std::runtime_error);
}

}  // namespace
}  // namespace webdisplay
