/*
 * Turns the page's JSON texts into ClientMessage values, and window snapshots into JSON for the
 * page. ReadMessage finds a message's kind in Rules, checks the other members against that kind's
 * bit set, and returns either a complete message or a Spanish reason. In the other direction
 * WindowJson walks a snapshot's controls and, for a list whose rows changed, adds what RowsJson
 * builds from the rows and from TreeItems. The functions share only constant tables, so their
 * calls need no order.
 */
#include "webdisplay/protocol.h"

#include <array>
#include <limits>
#include <map>
#include <set>

#include "runtime/keys.h"
#include "runtime/list_control.h"

namespace webdisplay {
namespace {

using Json = nlohmann::json;
using Kind = ClientMessage::Kind;

// What each kind carries besides "t".
enum Member : unsigned { W = 1, F = 2, K = 4, R = 8, B = 16, Button = 32, V = 64, User = 128, Password = 256 };

struct KindRule {
  const char* name;
  Kind kind;
  // The Member bits a message of this kind must carry, all of them and no others; 0 means nothing
  // besides "t".
  unsigned members;
};
// The count must match the rows written here: a spare slot would hold a null name, which the
// comparison in ReadMessage cannot take.
constexpr std::array<KindRule, 15> Rules{{
    {"login", Kind::Login, User | Password},
    {"key", Kind::Key, W | F | K},
    {"press", Kind::Press, W | F},
    {"type", Kind::Type, W | F | V},
    {"check", Kind::Check, W | F | V},
    {"highlight", Kind::Highlight, W | F | R},
    {"choose", Kind::Choose, W | F | R},
    {"expand", Kind::Expand, W | F | R},
    {"collapse", Kind::Collapse, W | F | R},
    {"focus", Kind::Focus, W | F},
    {"close", Kind::Close, W},
    {"answer", Kind::Answer, B | Button},
    {"boxkey", Kind::BoxKey, B | K},
    {"menu", Kind::ShowMenu, 0},
    {"quit", Kind::Quit, 0},
}};

const std::map<std::string, Member, std::less<>>& MemberNames() {
  // The transparent std::less<> lets find take other string types without building a std::string
  // first.
  static const std::map<std::string, Member, std::less<>> names{
      {"w", W}, {"f", F}, {"k", K}, {"r", R}, {"b", B}, {"button", Button}, {"v", V}, {"user", User}, {"password", Password}};
  return names;
}

// Every bit a key code may carry: its base key and the three modifiers.
constexpr std::int64_t KeyBits = rt::Key::BaseMask | rt::Key::Shift | rt::Key::Ctrl | rt::Key::Alt;
// Window ids and box numbers: whole numbers a JavaScript number holds exactly.
constexpr std::int64_t MaxId = (std::int64_t{1} << 53) - 1;
constexpr std::int64_t MaxField = 1 << 20;
// Kept to 32 bits so that the cast to long in ReadMessage loses nothing where long has 32 bits.
constexpr std::int64_t MaxRow = std::numeric_limits<std::int32_t>::max();
constexpr unsigned AllButtons = 0xFF;

// Takes integers only, so 3.0 is refused, and leaves out untouched on failure.
bool Whole(const Json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
  if (!value.is_number_integer()) return false;
  // An unsigned value above high becomes high + 1 before any cast, since a huge one could turn
  // negative as int64: with high 255, 300 becomes 256 and the range test refuses it. This needs
  // high to be non-negative and below the int64 maximum, as it is in the calls here.
  const std::int64_t number = value.is_number_unsigned() ? (value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                                                                  ? high + 1
                                                                  : static_cast<std::int64_t>(value.get<std::uint64_t>()))
                                                            : value.get<std::int64_t>();
  if (number < low || number > high) return false;
  out = number;
  return true;
}

bool Text(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // The limit counts UTF-8 bytes, not characters.
  if (text.size() > MaxText) return false;
  out = text;
  return true;
}

std::string Refused(const std::string& why) { return "mensaje rechazado: " + why; }

}  // namespace

std::variant<ClientMessage, std::string> ReadMessage(std::string_view text) {
  // Measured before parsing, so an overlong text costs no parse.
  if (text.size() > MaxMessage) return Refused("demasiado largo");
  // The last argument turns exceptions off: bad JSON, invalid UTF-8 included, comes back as a
  // discarded value.
  const Json message = Json::parse(text.begin(), text.end(), nullptr, false);
  if (message.is_discarded()) return Refused("no es JSON valido");
  if (!message.is_object()) return Refused("no es un objeto");
  const auto kindAt = message.find("t");
  if (kindAt == message.end() || !kindAt->is_string()) return Refused("falta su clase (\"t\")");
  const KindRule* rule = nullptr;
  for (const auto& candidate : Rules) {
    if (kindAt->get_ref<const std::string&>() == candidate.name) rule = &candidate;
  }
  if (rule == nullptr) return Refused("clase desconocida");

  ClientMessage out;
  // Set before the members are read, because the meaning of "v" depends on the kind and the
  // members may come in any order.
  out.kind = rule->kind;
  unsigned seen = 0;
  for (const auto& [name, value] : message.items()) {
    if (name == "t") continue;
    const auto known = MemberNames().find(name);
    // A member known to another kind is refused as well: "r" in a "press" message fails here.
    if (known == MemberNames().end() || (rule->members & known->second) == 0) return Refused("miembro inesperado");
    seen |= known->second;
    std::int64_t number = 0;
    bool good = true;
    switch (known->second) {
      case W:
        good = Whole(value, 1, MaxId, number);
        out.window = static_cast<std::uint64_t>(number);
        break;
      case F:
        good = Whole(value, 0, MaxField, number);
        out.field = static_cast<std::int32_t>(number);
        break;
      case K:
        // The range alone would let through numbers with bits in the gaps of KeyBits, so the mask
        // is tested too. A modifier without a base key is refused.
        good = Whole(value, 1, KeyBits, number) && (number & ~KeyBits) == 0 && rt::Key::Base(static_cast<rt::KeyCode>(number)) != 0;
        out.key = static_cast<std::int32_t>(number);
        break;
      case R:
        good = Whole(value, 1, MaxRow, number);
        out.row = static_cast<long>(number);
        break;
      case B:
        good = Whole(value, 1, MaxId, number);
        out.box = static_cast<std::uint64_t>(number);
        break;
      // Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and is
      // refused.
      case Button:
        // One button, or 0: the box closed without one (Esc).
        good = Whole(value, 0, AllButtons, number) && (number & (number - 1)) == 0;
        out.button = static_cast<unsigned>(number);
        break;
      case V:
        if (out.kind == Kind::Check) {
          good = value.is_boolean();
          if (good) out.flag = value.get<bool>();
        } else {
          good = Text(value, out.text);
        }
        break;
      case User:
        // The user may not be empty; the password below may be.
        good = Text(value, out.user) && !out.user.empty();
        break;
      case Password:
        // Shares the text field with "v"; no kind in Rules carries both.
        good = Text(value, out.text);
        break;
      default:
        good = false;
    }
    // The fields above are assigned even from a refused value, so this return must come before out
    // can be handed on.
    if (!good) return Refused("valor no valido");
  }
  // Unexpected members were refused in the loop, so a difference here means one is missing: a
  // "login" with only its user has seen 128 where 384 is needed.
  if (seen != rule->members) return Refused("faltan miembros");
  return out;
}

std::vector<TreeItem> TreeItems(const std::vector<rt::ListRow>& rows, bool tree) {
  const auto shown = rt::ShownRows(rows, tree);
  std::vector<TreeItem> items;
  items.reserve(shown.size());
  if (!tree) {
    for (const auto& row : shown) {
      // In a flat list all rows are siblings at depth 1, so the row number is also the position.
      items.push_back({row.row, 1, false, false, static_cast<long>(rows.size()), row.row});
    }
    return items;
  }
  // Each row's parent: the nearest row before it that is less deep (0: the top).
  const auto count = rows.size();
  std::vector<std::size_t> parent(count, 0);
  std::vector<std::size_t> open;  // the rows that may still be parents, 1-based, deepest last
  // Depths 1, 2, 3, 2 give parents 0, 1, 2, 1: the fourth row drops rows 3 and 2 from open, as
  // neither is less deep, and finds row 1.
  for (std::size_t i = 0; i < count; ++i) {
    const int depth = rt::RowDepth(rows[i]);
    while (!open.empty() && rt::RowDepth(rows[open.back() - 1]) >= depth) open.pop_back();
    parent[i] = open.empty() ? 0 : open.back();
    open.push_back(i + 1);
  }
  std::map<std::size_t, long> siblings;
  std::vector<long> position(count, 0);
  // Counts rows inside closed branches too, and must finish before the next loop, which reads the
  // totals as set sizes. With the parents 0, 1, 2, 1 the fourth row is 2 of 2.
  for (std::size_t i = 0; i < count; ++i) position[i] = ++siblings[parent[i]];
  for (const auto& row : shown) {
    const auto i = static_cast<std::size_t>(row.row - 1);
    items.push_back({row.row, row.depth, row.children, row.expanded, siblings[parent[i]], position[i]});
  }
  return items;
}

namespace {

const char* KindName(rt::ControlKind kind) {
  switch (kind) {
    case rt::ControlKind::Button: return "button";
    case rt::ControlKind::List: return "list";
    case rt::ControlKind::Sheet: return "sheet";
    case rt::ControlKind::Tab: return "tab";
    case rt::ControlKind::Check: return "check";
    case rt::ControlKind::Entry: return "entry";
    case rt::ControlKind::Prompt: return "prompt";
    case rt::ControlKind::Text: return "text";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks its name.
  return "text";
}

Json RectJson(const rt::Rect& at) { return Json::array({at.x, at.y, at.width, at.height}); }

// A colour as CSS takes it, or null for none of its own.
Json ColourJson(rt::Colour colour) {
  if (colour == rt::NoColour) return nullptr;
  // Room for "#", six hex digits and the closing zero.
  char text[8];
  // Red sits in the lowest byte, so 0x0000FF becomes "#ff0000".
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

// "rows" holds the whole list, closed branches included, while "shown" holds just the rows on
// view, each pointing into "rows" by its 1-based number.
Json RowsJson(const rt::ControlSnapshot& control) {
  Json rows = Json::array();
  for (const auto& row : control.rows) {
    rows.push_back({{"text", row.text},
                    {"fg", ColourJson(row.normalFg)},
                    {"bg", ColourJson(row.normalBg)},
                    {"sfg", ColourJson(row.selectedFg)},
                    {"sbg", ColourJson(row.selectedBg)}});
  }
  Json items = Json::array();
  for (const auto& item : TreeItems(control.rows, control.layout.tree)) {
    // These go by place, not by name, so a change of order here must be made in the page as well.
    items.push_back(Json::array({item.row, item.depth, item.children, item.expanded, item.setSize, item.position}));
  }
  return {{"rows", std::move(rows)}, {"shown", std::move(items)}};
}

}  // namespace

nlohmann::json WindowJson(const rt::WindowSnapshot& shot, const rt::WindowSnapshot* before, const rt::SentTexts* sent) {
  Json controls = Json::array();
  for (const auto& control : shot.controls) {
    Json one = {{"no", control.layout.no},
                {"name", control.layout.name},
                {"kind", KindName(control.layout.kind)},
                {"at", RectJson(control.layout.at)},
                {"parent", control.layout.parent},
                {"text", control.text},
                {"icon", control.layout.icon},
                {"tip", control.layout.tip},
                {"message", control.layout.message},
                {"hidden", control.hidden},
                {"disabled", control.disabled}};
    // Secrecy is tested first, so text still held in sent is withheld for a secret entry too.
    if (control.layout.kind == rt::ControlKind::Entry) {
      // A secret's value never reaches the page.
      one["value"] = control.layout.secret ? std::string() : sent != nullptr ? sent->Shown(control) : control.value;
      one["secret"] = control.layout.secret;
      one["max"] = rt::PictureLength(control.layout.picture);
    } else if (control.layout.kind == rt::ControlKind::Check) {
      one["value"] = control.value == "1";
    } else if (control.layout.kind == rt::ControlKind::List) {
      one["tree"] = control.layout.tree;
      // Goes even when the rows do not, because the highlight can move while the rows stay equal.
      one["selected"] = control.selectedRow;
      const auto* old = before != nullptr ? before->Control(control.layout.no) : nullptr;
      // One differing row sends the whole list again, and a control that before lacks counts as
      // changed. If before is not what the page really holds, the page keeps stale rows.
      if (old == nullptr || !(old->rows == control.rows)) one.update(RowsJson(control));
    }
    controls.push_back(std::move(one));
  }
  return {{"t", "window"},
          {"id", shot.id},
          {"thread", shot.thread},
          {"version", shot.version},
          {"name", shot.name},
          {"caption", shot.caption},
          {"at", RectJson(shot.at)},
          {"font", {{"face", shot.font.face}, {"points", shot.font.points}, {"bold", shot.font.weight >= rt::FontWeightBold}}},
          {"hidden", shot.hidden},
          {"focus", shot.focus},
          {"alerts", shot.alerts},
          {"controls", std::move(controls)}};
}

}  // namespace webdisplay
