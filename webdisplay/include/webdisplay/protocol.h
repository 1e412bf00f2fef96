// What the page and the web display say to each other over the WebSocket, as JSON texts: the
// page's messages read strictly (anything doubtful is refused whole, and the connection with it),
// and the windows' snapshots written as the page draws them, with only what changed since the one
// the page has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/sent_texts.h"
#include "runtime/snapshot.h"

namespace webdisplay {

// The longest message the page may send; a longer one closes the connection.
constexpr std::size_t MaxMessage = 16 * 1024;
// The longest text in a message (a user, a password, an entry's value).
constexpr std::size_t MaxText = 4096;

// One message of the page.
struct ClientMessage {
  enum class Kind {
    Login,      // user, text (the password)
    Key,        // window, field (0: the window), key
    Press,      // window, field
    Type,       // window, field, text
    Check,      // window, field, flag
    Highlight,  // window, field, row
    Choose,     // window, field, row
    Expand,     // window, field, row
    Collapse,   // window, field, row
    Focus,      // window, field
    Close,      // window
    Answer,     // box, button
    BoxKey,     // box, key
    ShowMenu,   // "Mostrar menu"
    Quit,       // "Salir"
  } kind = Kind::Quit;
  std::uint64_t window = 0;
  std::int32_t field = 0;
  std::int32_t key = 0;
  long row = 0;
  std::uint64_t box = 0;
  unsigned button = 0;
  bool flag = false;
  std::string user;
  std::string text;
};

// Reads one message; a Spanish reason when it is not one the page sends: not JSON, not an object,
// an unknown kind, a member missing, unknown or of the wrong type, a number out of its range, a
// text too long or not UTF-8.
std::variant<ClientMessage, std::string> ReadMessage(std::string_view text);

// The rows of a tree list as a screen reader takes them: for each row that shows (rt::ShownRows),
// its depth, whether it has children and is open, and its place among its siblings.
struct TreeItem {
  long row = 0;  // 1-based
  int depth = 1;
  bool children = false;
  bool expanded = false;
  long setSize = 1;
  long position = 1;  // 1-based among the rows of the same parent
  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};
std::vector<TreeItem> TreeItems(const std::vector<rt::ListRow>& rows, bool tree);

// A window as the page draws it. With `before` (the snapshot the page has of the same window) a
// list's rows go only when they changed; the page keeps the rows it has otherwise. With `sent`, an
// entry shows the text the page sent while the window has not taken it.
nlohmann::json WindowJson(const rt::WindowSnapshot& shot, const rt::WindowSnapshot* before,
                          const rt::SentTexts* sent = nullptr);

}  // namespace webdisplay
