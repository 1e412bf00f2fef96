// The web display's message reader, the tree's rows as a screen reader gets them, and the
// snapshots' JSON with only what changed.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "webdisplay/protocol.h"

namespace webdisplay {
namespace {

using Kind = ClientMessage::Kind;

// A JSON text beside the message it must read as. The table names just the members a kind carries
// and the rest keep the defaults of ClientMessage, so the comparison also catches a reader that
// fills in a member it should leave alone.
struct Accepted {
  const char* text;
  ClientMessage expected;
};

TEST(ReadMessage, TakesEachKindWithEveryFieldInItsPlace) {
  // The third case has its members in reverse with the kind last, so the reader may not depend on
  // their order. Key 1063 is 1024 + 39, a modifier bit and a key in one number. Window
  // 9007199254740991 is 2^53 - 1, the largest one accepted here; the next number is among the
  // refused. The empty text and button 0 are real values, not missing members.
  const std::vector<Accepted> cases = {
      {R"({"t":"login","user":"ana","password":"d e\u00f1o"})", {.kind = Kind::Login, .user = "ana", .text = "d e\xc3\xb1o"}},
      {R"({"t":"key","w":7,"f":5,"k":1063})", {.kind = Kind::Key, .window = 7, .field = 5, .key = 1063}},
      {R"({"k":38,"f":0,"w":3,"t":"key"})", {.kind = Kind::Key, .window = 3, .field = 0, .key = 38}},
      {R"({"t":"press","w":2,"f":9})", {.kind = Kind::Press, .window = 2, .field = 9}},
      {R"({"t":"type","w":4,"f":3,"v":"accion"})", {.kind = Kind::Type, .window = 4, .field = 3, .text = "accion"}},
      {R"({"t":"type","w":4,"f":3,"v":""})", {.kind = Kind::Type, .window = 4, .field = 3, .text = ""}},
      {R"({"t":"check","w":6,"f":2,"v":true})", {.kind = Kind::Check, .window = 6, .field = 2, .flag = true}},
      {R"({"t":"highlight","w":1,"f":5,"r":12})", {.kind = Kind::Highlight, .window = 1, .field = 5, .row = 12}},
      {R"({"t":"choose","w":1,"f":6,"r":13})", {.kind = Kind::Choose, .window = 1, .field = 6, .row = 13}},
      {R"({"t":"expand","w":2,"f":7,"r":14})", {.kind = Kind::Expand, .window = 2, .field = 7, .row = 14}},
      {R"({"t":"collapse","w":3,"f":8,"r":15})", {.kind = Kind::Collapse, .window = 3, .field = 8, .row = 15}},
      {R"({"t":"focus","w":9,"f":4})", {.kind = Kind::Focus, .window = 9, .field = 4}},
      {R"({"t":"close","w":9007199254740991})", {.kind = Kind::Close, .window = 9007199254740991ULL}},
      {R"({"t":"answer","b":3,"button":64})", {.kind = Kind::Answer, .box = 3, .button = 64}},
      {R"({"t":"answer","b":3,"button":0})", {.kind = Kind::Answer, .box = 3, .button = 0}},
      {R"({"t":"boxkey","b":4,"k":67})", {.kind = Kind::BoxKey, .key = 67, .box = 4}},
      {R"({"t":"menu"})", {.kind = Kind::ShowMenu}},
      {R"({"t":"quit"})", {.kind = Kind::Quit}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.text);
    const auto read = ReadMessage(one.text);
    // Has to stop the test on failure, since the get below throws when the variant holds the
    // reason for a refusal. The reason streamed here is evaluated only when the assertion fails;
    // on success that get would throw too.
    ASSERT_TRUE(std::holds_alternative<ClientMessage>(read)) << std::get<std::string>(read);
    const auto& got = std::get<ClientMessage>(read);
    const auto& want = one.expected;
    // Compared member by member so that a failure names the one that differs. For {"t":"quit"}
    // that means the kind is set and the others still hold their defaults.
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.window, want.window);
    EXPECT_EQ(got.field, want.field);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.row, want.row);
    EXPECT_EQ(got.box, want.box);
    EXPECT_EQ(got.button, want.button);
    EXPECT_EQ(got.flag, want.flag);
    EXPECT_EQ(got.user, want.user);
    EXPECT_EQ(got.text, want.text);
  }
}

// Most texts here are an accepted message with one thing wrong, so each pins one rule of the
// reader. A refusal is the string side of the variant: no half-filled message comes back with it.
TEST(ReadMessage, RefusesWholeWhatThePageNeverSends) {
  // One character past the limit and exactly at it: the first must be refused and the second
  // accepted, which pins the limit from both sides.
  const std::string longText(MaxText + 1, 'x');
  const std::string justText(MaxText, 'x');
  const std::vector<std::string> refused = {
      "",
      "no es json",
      R"(["t","quit"])",
      R"("quit")",
      R"({"t":"quit")",
      R"({})",
      R"({"t":5})",
      R"({"t":"borrar"})",
      R"({"t":"QUIT"})",
      R"({"t":"quit","w":1})",                       // a member the kind does not carry
      R"({"t":"key","w":1,"f":0,"k":38,"x":1})",      // an unknown member
      R"({"t":"type","w":1,"f":2,"v":"x","r":3})",    // a member of another kind
      R"({"t":"check","w":1,"f":2,"v":true,"k":38})",
      R"({"t":"key","w":1,"f":0})",                   // a member missing
      R"({"t":"key","w":"1","f":0,"k":38})",          // a number as text
      R"({"t":"key","w":1.5,"f":0,"k":38})",          // not whole
      R"({"t":"key","w":0,"f":0,"k":38})",            // no window
      R"({"t":"key","w":9007199254740992,"f":0,"k":38})",  // past what the page's numbers hold
      R"({"t":"key","w":1,"f":-1,"k":38})",
      R"({"t":"key","w":1,"f":1048577,"k":38})",
      R"({"t":"key","w":1,"f":0,"k":2048})",          // a bit past the modifiers
      R"({"t":"key","w":1,"f":0,"k":1024})",          // a modifier without a key
      R"({"t":"key","w":1,"f":0,"k":0})",
      R"({"t":"key","w":1,"f":0,"k":-38})",
      R"({"t":"highlight","w":1,"f":5,"r":0})",
      R"({"t":"highlight","w":1,"f":5,"r":2147483648})",
      R"({"t":"answer","b":1,"button":3})",           // two buttons at once
      R"({"t":"answer","b":1,"button":256})",
      R"({"t":"answer","b":0,"button":1})",
      R"({"t":"check","w":1,"f":2,"v":"1"})",
      R"({"t":"type","w":1,"f":2,"v":true})",
      R"({"t":"type","w":1,"f":2,"v":null})",
      R"({"t":"login","user":"","password":"demo"})",
      R"({"t":"login","user":"ana"})",
      "{\"t\":\"type\",\"w\":1,\"f\":2,\"v\":\"" + longText + "\"}",
      "{\"t\":\"type\",\"w\":1,\"f\":2,\"v\":\"\xff\xfe\"}",  // not UTF-8
      "{\"t\":\"quit\"}" + std::string(MaxMessage, ' '),
  };
  for (const auto& text : refused) {
    // Cut to 80 characters because some of these texts are as long as the limits and would flood
    // the output of a failure.
    SCOPED_TRACE(text.substr(0, 80));
    const auto read = ReadMessage(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    // With a start position of 0, rfind can match only at the beginning, so this asks whether the
    // reason starts with the prefix; the wording after it is checked in the next test.
    EXPECT_EQ(std::get<std::string>(read).rfind("mensaje rechazado: ", 0), 0U);
  }
  // The longest text and the longest message still go through.
  EXPECT_TRUE(std::holds_alternative<ClientMessage>(ReadMessage("{\"t\":\"type\",\"w\":1,\"f\":2,\"v\":\"" + justText + "\"}")));
  // The quit message is 12 bytes, so the padding brings the whole to exactly MaxMessage. Blanks
  // after the object are valid JSON, which leaves the length as the one thing tested; the refused
  // text above has the same form but is 12 bytes over.
  const std::string padded = "{\"t\":\"quit\"}" + std::string(MaxMessage - 12, ' ');
  // Guards the 12 written by hand: if the message changed without it, the next check would no
  // longer sit on the limit.
  ASSERT_EQ(padded.size(), MaxMessage);
  EXPECT_TRUE(std::holds_alternative<ClientMessage>(ReadMessage(padded)));
}

TEST(ReadMessage, SaysWhyItRefusesWithoutRepeatingWhatCame) {
  // Each text is wrong in one way, so the reason does not depend on which check runs first. The
  // reasons are compared whole: a member name such as "secreto_largo" or a value such as "secreto"
  // that leaked into one would fail the test.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"t\":", "mensaje rechazado: no es JSON valido"},
      {R"(["quit"])", "mensaje rechazado: no es un objeto"},
      {R"({"w":1})", "mensaje rechazado: falta su clase (\"t\")"},
      {R"({"t":"borrar"})", "mensaje rechazado: clase desconocida"},
      {R"({"t":"menu","secreto_largo":1})", "mensaje rechazado: miembro inesperado"},
      {R"({"t":"close","w":1,"k":38})", "mensaje rechazado: miembro inesperado"},  // another kind's
      {R"({"t":"close"})", "mensaje rechazado: faltan miembros"},
      {R"({"t":"close","w":"secreto"})", "mensaje rechazado: valor no valido"},
      {"{\"t\":\"quit\"}" + std::string(MaxMessage, ' '), "mensaje rechazado: demasiado largo"},
  };
  for (const auto& [text, why] : cases) {
    const auto read = ReadMessage(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << text.substr(0, 60);
    EXPECT_EQ(std::get<std::string>(read), why) << text.substr(0, 60);
  }
}

// The size of a level is the row's depth and a negative sign marks it closed: -2 is a closed row
// at depth 2. The colours keep their defaults.
rt::ListRow Row(const char* text, int level) { return {.text = text, .level = level}; }

TEST(TreeItems, LevelsPlacesAndStatesOfTheRowsThatShow) {
  // 1 Administracion (closed) > 2 Usuarios, 3 Grupos; 4 Evaluacion (open) > 5 Transacciones
  // (closed) > 6, 7; 8 Consultas (open) > 9 Abiertas; 10 Informes (a leaf at depth 2); 11 Ayuda.
  const std::vector<rt::ListRow> rows = {
      Row("Administracion", -1), Row("Usuarios", 2), Row("Grupos", 2), Row("Evaluacion", 1),
      Row("Transacciones", -2), Row("Plan", 3), Row("Cierre", 3), Row("Consultas", 2),
      Row("Abiertas", 3), Row("Informes", 2), Row("Ayuda", 1)};
  // Row numbers count from 1 over the whole list, so hidden rows leave gaps: closed row 1 hides 2
  // and 3, and closed row 5 hides 6 and 7. Set size and position count the rows of one depth under
  // the same parent: 5, 8 and 10 are the three under row 4. Row 10 has a positive level but no
  // deeper row after it, so it is neither a parent nor expanded.
  const std::vector<TreeItem> expected = {
      {.row = 1, .depth = 1, .children = true, .expanded = false, .setSize = 3, .position = 1},
      {.row = 4, .depth = 1, .children = true, .expanded = true, .setSize = 3, .position = 2},
      {.row = 5, .depth = 2, .children = true, .expanded = false, .setSize = 3, .position = 1},
      {.row = 8, .depth = 2, .children = true, .expanded = true, .setSize = 3, .position = 2},
      {.row = 9, .depth = 3, .children = false, .expanded = false, .setSize = 1, .position = 1},
      {.row = 10, .depth = 2, .children = false, .expanded = false, .setSize = 3, .position = 3},
      {.row = 11, .depth = 1, .children = false, .expanded = false, .setSize = 3, .position = 3},
  };
  EXPECT_EQ(TreeItems(rows, true), expected);
  // A flat list: every row, each in its place among all.
  const std::vector<TreeItem> flat = {{1, 1, false, false, 3, 1}, {2, 1, false, false, 3, 2}, {3, 1, false, false, 3, 3}};
  // Without the tree flag the levels are ignored: "b" at level 2 is not a child of "a", and "c" at
  // level -1 is not closed.
  EXPECT_EQ(TreeItems({Row("a", 1), Row("b", 2), Row("c", -1)}, false), flat);
}

// Builds the same window each time but for rows and version, so that two results can be compared
// as successive pictures of it. The tests reach the controls by index: 0 the secret entry, 1 the
// plain one, 2 the list, 3 the check box.
rt::WindowSnapshot Window(rt::RowList rows, std::uint64_t version) {
  rt::WindowSnapshot shot;
  shot.id = 7;
  shot.version = version;
  shot.caption = "Sistema de Evaluacion";
  shot.at = {10, 20, 222, 362};
  rt::ControlSnapshot list;
  list.layout = {.no = 5, .name = "?List1", .kind = rt::ControlKind::List, .at = {4, 90, 214, 260}, .tree = true};
  list.rows = std::move(rows);
  list.selectedRow = 2;
  rt::ControlSnapshot secret;
  secret.layout = {.no = 3, .name = "?Clave", .kind = rt::ControlKind::Entry, .picture = "@s20", .secret = true};
  // A value that appears nowhere else in the window, so finding it in the JSON can only mean that
  // the secret leaked.
  secret.value = "demo";
  rt::ControlSnapshot plain;
  plain.layout = {.no = 4, .name = "?loc:find", .kind = rt::ControlKind::Entry, .picture = "@s255", .tip = "Buscar",
                  .message = "Escriba lo que busca"};
  plain.value = "accion";
  rt::ControlSnapshot check;
  check.layout = {.no = 6, .name = "?Check1", .kind = rt::ControlKind::Check};
  check.value = "1";
  shot.controls = {secret, plain, list, check};
  return shot;
}

TEST(WindowJson, RowsGoOnlyWhenTheyChangedAndNoSecretEver) {
  rt::RowList rows = std::vector<rt::ListRow>{
      {.text = "Evaluacion", .normalFg = rt::Rgb(0x12, 0x34, 0x56), .selectedBg = rt::Rgb(0xF5, 0xA6, 0x2A), .level = -1},
      {.text = "Ayuda", .level = 1}};
  const auto first = Window(rows, 1);
  // With no earlier snapshot to compare against, the rows must go in full.
  const auto json = WindowJson(first, nullptr);
  EXPECT_EQ(json["t"], "window");
  EXPECT_EQ(json["id"], 7);
  EXPECT_EQ(json["at"], nlohmann::json::array({10, 20, 222, 362}));
  const auto& controls = json["controls"];
  ASSERT_EQ(controls.size(), 4U);
  EXPECT_EQ(controls[0]["value"], "");  // the secret's value never goes
  EXPECT_EQ(controls[0]["secret"], true);
  // The limit comes from the picture: "@s20" gives 20, and "@s255" below gives 255.
  EXPECT_EQ(controls[0]["max"], 20);
  // Searches the whole output, so the secret may not slip out through another member either.
  EXPECT_EQ(json.dump().find("demo"), std::string::npos);
  EXPECT_EQ(controls[1]["value"], "accion");
  EXPECT_EQ(controls[1]["max"], 255);
  EXPECT_EQ(controls[1]["tip"], "Buscar");
  EXPECT_EQ(controls[1]["message"], "Escriba lo que busca");
  // The check box holds the text "1", which reaches the page as a boolean.
  EXPECT_EQ(controls[3]["value"], true);
  const auto& list = controls[2];
  EXPECT_EQ(list["selected"], 2);
  // Must stop the test if the rows are missing: reading an absent key of a const JSON object is
  // undefined behaviour.
  ASSERT_TRUE(list.contains("rows"));
  EXPECT_EQ(list["rows"][0]["text"], "Evaluacion");
  EXPECT_EQ(list["rows"][0]["fg"], "#123456");  // red is the low byte
  EXPECT_EQ(list["rows"][0]["sbg"], "#f5a62a");
  // A colour the row does not set goes as null, not as black.
  EXPECT_TRUE(list["rows"][0]["bg"].is_null());
  // Each entry is row, depth, children, expanded, set size and position. Row 1 is marked closed
  // with level -1, yet the row after it is no deeper, so it counts as having no children.
  EXPECT_EQ(list["shown"], nlohmann::json::parse("[[1,1,false,false,2,1],[2,1,false,false,2,2]]"));

  // A new highlight over the same rows: the rows stay on the page.
  auto moved = Window(rows, 2);
  moved.controls[2].selectedRow = 1;
  const auto again = WindowJson(moved, &first);
  // The keys must be absent, not null or empty: absence is what tells an unchanged list from one
  // that lost its rows.
  EXPECT_FALSE(again["controls"][2].contains("rows"));
  EXPECT_FALSE(again["controls"][2].contains("shown"));
  EXPECT_EQ(again["controls"][2]["selected"], 1);

  // A row that opens: the rows go again.
  rt::RowList opened = std::vector<rt::ListRow>{{.text = "Evaluacion", .level = 1}, {.text = "Ayuda", .level = 1}};
  // Compared against the moved window, the last one sent. The first row's level goes from -1 to 1
  // and its colours are gone, so the null colour below shows that the new rows were sent and not
  // the earlier ones.
  const auto changed = WindowJson(Window(opened, 3), &moved);
  ASSERT_TRUE(changed["controls"][2].contains("rows"));
  EXPECT_EQ(changed["controls"][2]["rows"][0]["fg"], nullptr);
}

}  // namespace
}  // namespace webdisplay
