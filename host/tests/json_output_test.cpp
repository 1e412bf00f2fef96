// The JSON lines integrators check the suite with: what each kind of line holds.
#include "json_output.h"

#include <gtest/gtest.h>

#include "runtime/secrets.h"

namespace {

using nlohmann::json;

// Goes through the written text and back, so the tests see what an integrator would parse and not
// the object in memory. A line that is not valid JSON throws here and fails the test.
json Read(const host::json::Object& object) { return json::parse(host::json::Line(object)); }

// Feeds the exact checks of JsonWindow and, through EveryKindOfLine, the masking cases. "F12", "2"
// and "Tulva001" are secrets there and also stand in these texts, so a changed name, key or row
// touches both places.
rt::WindowSnapshot MenuLikeWindow() {
  rt::WindowSnapshot shot;
  shot.id = 77;
  shot.thread = 2;
  shot.name = "Tulva001";
  shot.caption = "Sistema de Evaluacion";
  shot.at = {rt::DefaultSize, rt::DefaultSize, 222, 362};
  shot.colour = rt::Rgb(175, 200, 226);
  shot.hidden = true;
  shot.alerts = {rt::Key::Alt | rt::Key::F12, rt::Key::Alt | rt::Key::F11};
  shot.settings = {{16, 0}};
  rt::ControlSnapshot button;
  button.layout.no = 8;
  button.layout.name = "?Button7";
  button.layout.kind = rt::ControlKind::Button;
  button.layout.at = {87, 30, 77, 14};
  button.layout.icon = "expandir.ico";
  button.text = "&Expandir Todo";
  button.disabled = true;
  rt::ControlSnapshot list;
  list.layout.no = 2;
  list.layout.name = "?List1";
  list.layout.kind = rt::ControlKind::List;
  list.layout.tree = true;
  list.selectedRow = 2;
  list.topRow = 1;
  // The level is the last value of a row: -1 in the first, 2 in the second. The background is
  // NoColour, which the line writes as -1, so a reader must accept a negative colour.
  list.rows = {rt::ListRow{"Evaluacion", rt::Rgb(120, 120, 120), rt::NoColour, rt::Rgb(255, 255, 255),
                           rt::Rgb(251, 170, 47), 0, -1},
               rt::ListRow{"Transacciones", rt::Rgb(120, 120, 120), rt::NoColour, rt::Rgb(255, 255, 255),
                           rt::Rgb(251, 170, 47), 0, 2}};
  shot.controls = {button, list};
  return shot;
}

TEST(JsonWindow, HoldsCaptionHiddenStateControlsAndRows) {
  // The number passed here, 1, is the one "ventana" must hold, and not the snapshot's own id, 77.
  const auto line = Read(host::json::Window(MenuLikeWindow(), 1));
  EXPECT_EQ(line["tipo"], "ventana");
  EXPECT_EQ(line["ventana"], 1);
  EXPECT_EQ(line["hilo"], 2);
  EXPECT_EQ(line["nombre"], "Tulva001");
  EXPECT_EQ(line["titulo"], "Sistema de Evaluacion");
  EXPECT_EQ(line["oculta"], true);
  // Red is the lowest byte and blue the highest, so Rgb(175, 200, 226) is written as 14862511.
  EXPECT_EQ(line["color"], 175 + 200 * 256 + 226 * 65536);
  EXPECT_EQ(line["teclas"], json::parse(R"(["Alt+F12","Alt+F11"])"));
  // Keys of a JSON object are strings, so the setting numbered 16 is found under "16".
  EXPECT_EQ(line["ajustes"]["16"], 0);
  // The size has to hold before the elements are read: an index past the end of a const json is
  // undefined behaviour, and ASSERT leaves the test first.
  ASSERT_EQ(line["controles"].size(), 2u);
  const auto& button = line["controles"][0];
  EXPECT_EQ(button["nombre"], "?Button7");
  EXPECT_EQ(button["tipo"], "boton");
  EXPECT_EQ(button["texto"], "&Expandir Todo");
  EXPECT_EQ(button["deshabilitado"], true);
  EXPECT_EQ(button["oculto"], false);
  EXPECT_EQ(button["icono"], "expandir.ico");
  EXPECT_EQ(button["posicion"], json::parse(R"({"x":87,"y":30,"ancho":77,"alto":14})"));
  // A button has no "filas" key at all, not an empty array.
  EXPECT_FALSE(button.contains("filas"));
  const auto& list = line["controles"][1];
  EXPECT_EQ(list["tipo"], "lista");
  EXPECT_EQ(list["arbol"], true);
  EXPECT_EQ(list["filaElegida"], 2);
  EXPECT_EQ(list["filaArriba"], 1);
  ASSERT_EQ(list["filas"].size(), 2u);
  EXPECT_EQ(list["filas"][0]["texto"], "Evaluacion");
  EXPECT_EQ(list["filas"][0]["nivel"], -1);
  EXPECT_EQ(list["filas"][1]["nivel"], 2);
  // The same byte order as the window's colour: 120 in all three parts is 7895160, and 251 + 170 *
  // 256 + 47 * 65536 is 3123963.
  EXPECT_EQ(list["filas"][0]["colores"],
            json::parse(R"({"texto":7895160,"fondo":-1,"textoElegido":16777215,"fondoElegido":3123963})"));
}

// The expected default and answer are json values and not strings, so that a case can ask for null
// by giving nullptr.
struct MessageCase {
  rt::Buttons buttons;
  rt::Buttons defaultButton;
  std::optional<rt::Buttons> answer;
  const char* expectedButtons;
  json expectedDefault;
  json expectedAnswer;
};

class JsonMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(JsonMessage, HoldsTheBoxAndItsAnswer) {
  const auto& c = GetParam();
  rt::MessageRequest box;
  box.text = "Define Seguridad en tulva\n para el Procedimiento :\n ? Tulva:TreeApp";
  box.caption = "TULVA VERSION 3.2";
  box.icon = rt::Icon::Information;
  box.buttons = c.buttons;
  box.defaultButton = c.defaultButton;
  box.thread = 2;
  const auto line = Read(host::json::Message(box, c.answer));
  EXPECT_EQ(line["tipo"], "mensaje");
  EXPECT_EQ(line["hilo"], 2);
  EXPECT_EQ(line["texto"], box.text);
  EXPECT_EQ(line["titulo"], "TULVA VERSION 3.2");
  EXPECT_EQ(line["icono"], "informacion");
  EXPECT_EQ(line["botones"], json::parse(c.expectedButtons));
  EXPECT_EQ(line["predeterminado"], c.expectedDefault);
  EXPECT_EQ(line["respuesta"], c.expectedAnswer);
}

// The buttons come out as an array of Spanish labels, Yes before Cancel or No. In the last case
// Button::None as the default gives null too, not an empty text.
INSTANTIATE_TEST_SUITE_P(
    Boxes, JsonMessage,
    testing::Values(MessageCase{rt::Button::Yes | rt::Button::Cancel, rt::Button::Cancel, rt::Button::Cancel,
                                R"(["Si","Cancelar"])", "Cancelar", "Cancelar"},
                    MessageCase{rt::Button::Yes | rt::Button::No, rt::Button::Yes, rt::Button::Yes,
                                R"(["Si","No"])", "Si", "Si"},
                    // Nobody answered: the answer is null.
                    MessageCase{rt::Button::Ok, rt::Button::None, std::nullopt, R"(["Aceptar"])", nullptr,
                                nullptr}));

struct ParamsCase {
  rt::ProcedureParams params;
  const char* expected;
};

class JsonThread : public testing::TestWithParam<ParamsCase> {};

// An empty text counts as a parameter given, so {"", "C"} stays ["","C"] and the second keeps its
// position; only with no parameters is the array empty.
TEST_P(JsonThread, ListsOnlyTheParametersGivenEmptyOnesIncluded) {
  const auto& c = GetParam();
  const auto line = Read(host::json::ThreadStarted(3, "DUNF:SLCHEPA", c.params));
  EXPECT_EQ(line["tipo"], "hilo-iniciado");
  EXPECT_EQ(line["hilo"], 3);
  EXPECT_EQ(line["procedimiento"], "DUNF:SLCHEPA");
  EXPECT_EQ(line["parametros"], json::parse(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Params, JsonThread,
                         testing::Values(ParamsCase{{}, "[]"}, ParamsCase{{std::string()}, R"([""])"},
                                         ParamsCase{{std::string(), std::string("C")}, R"(["","C"])"},
                                         ParamsCase{{std::string("Tulva:TreeApp")}, R"(["Tulva:TreeApp"])"}));

// A line holds its texts as UTF-8, not escaped: "Peña" stays as it is written.
TEST(JsonLine, KeepsTextsInUtf8) {
  // The literal is cut after \xB1 because a hex escape takes every hex digit that follows, and the
  // "a" would become part of it.
  const auto line = host::json::Line(host::json::Log("entra Pe\xC3\xB1" "a"));
  EXPECT_NE(line.find("Pe\xC3\xB1" "a"), std::string::npos) << line;
  EXPECT_EQ(line.find("\\u00f1"), std::string::npos) << line;
}

TEST(JsonLine, MasksEverySecretWhereverItStands) {
  const std::string secret = "h5-Secreto\\9";  // a backslash is escaped in JSON: masked before that
  // The secrets are state shared by the whole process, and the mask is applied when Line writes,
  // so the three lines have to be written between AddSecret and RemoveSecret. Removing it before
  // the checks keeps it out of later tests.
  rt::AddSecret(secret);
  const auto program = host::json::Line(host::json::Program("KoPRE.exe", {"ana," + secret + ",S,ADM,ACME"}));
  const auto step = host::json::Line(host::json::Step({.line = 4, .source = "escribir ?loc:find \"" + secret + "\""}));
  const auto log = host::json::Line(host::json::Log("fallo con " + secret));
  rt::RemoveSecret(secret);
  for (const auto& line : {program, step, log}) {
    // Looks for a piece of the secret without its backslash: JSON doubles the backslash, so a
    // search for the whole secret would find nothing even in an unmasked line.
    EXPECT_EQ(line.find("Secreto"), std::string::npos) << line;
    EXPECT_NE(line.find("<secret>"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_EQ(json::parse(program)["argumentos"][0], "ana,<secret>,S,ADM,ACME");
}

// Every kind of line, with the secret placed in its texts where the secret is given.
std::vector<host::json::Object> EveryKindOfLine(const std::string& secret) {
  rt::MessageRequest box;
  box.thread = 3;
  box.text = "Clave " + secret + "\nSalir?";
  box.caption = "Confirmar";
  box.icon = rt::Icon::Question;
  box.buttons = rt::Button::Yes | rt::Button::Cancel;
  box.defaultButton = rt::Button::Cancel;
  auto window = MenuLikeWindow();
  window.controls[0].value = secret;
  // The numbers 12, 2 and 1 are used on purpose both as numbers and inside texts: with the secret
  // "12", the window number must stay 12 while "[F12] linea 12" must be masked.
  return {host::json::Window(window, 12),
          host::json::WindowClosed(12, 2, "Tulva001"),
          host::json::Message(box, rt::Button::Yes),
          host::json::Notification({.code = 2, .sender = 21, .parameter = 1}),
          host::json::ThreadStarted(3, "DUNF:BRWHEPA", {std::string(secret), std::string()}),
          host::json::ThreadEnded(3, "DUNF:BRWHEPA"),
          host::json::Program("KoPRE.exe", {"ana," + secret + ",S,ADM,ACME"}),
          host::json::Security("O_VERIFI", {"TULVA", "12"}, "1", "[F12] linea 12"),
          host::json::Step({.line = 12, .source = "escribir ?loc:find \"" + secret + "\""}),
          host::json::Log("fallo con " + secret),
          host::json::Fault(3, "lanzo " + secret),
          host::json::MenuShown(3),
          host::json::Error("tipo " + secret, 12),
          host::json::End(2)};
}

// Compares a masked line with the same line written without secrets: the structure, the keys, the
// kinds and every number and flag stay; a text has the mask exactly where the secret stood.
void ExpectMaskedLike(const json& masked, const json& plain, const std::string& secret, const std::string& where) {
  // An ASSERT here ends only this call, not the callers up the recursion, so the other keys and
  // elements are still compared. The checks below rely on both values having the same type.
  ASSERT_EQ(masked.type(), plain.type()) << where;
  if (plain.is_string()) {
    const auto& text = masked.get_ref<const std::string&>();
    // A secret that is itself part of "<secret>", such as "e", would fail here even when masked
    // well, so it cannot be added to the cases.
    EXPECT_EQ(text.find(secret), std::string::npos) << where << ": " << text;
    std::string expected = plain.get<std::string>();
    // The mask is 8 characters long, and the search goes on after it so that it never looks inside
    // a mask just placed. With "12", "[F12] linea 12" matches at 2, continues at 10 and ends as
    // "[F<secret>] linea <secret>".
    for (auto at = expected.find(secret); at != std::string::npos; at = expected.find(secret, at + 8)) {
      expected.replace(at, secret.size(), "<secret>");
    }
    EXPECT_EQ(text, expected) << where;
  } else if (plain.is_object()) {
    std::vector<std::string> keys, plainKeys;
    for (const auto& [key, value] : masked.items()) keys.push_back(key);
    for (const auto& [key, value] : plain.items()) plainKeys.push_back(key);
    // Equal keys are required before the values are read, because looking up a missing key in a
    // const json is undefined behaviour. It also catches a mask that changed a key, as the secret
    // "tipo" could.
    ASSERT_EQ(keys, plainKeys) << where;
    for (const auto& [key, value] : plain.items()) {
      // A kind is a word of the format, never data: it stays whatever the secret.
      if (key == "tipo") {
        EXPECT_EQ(masked[key], value) << where;
      } else {
        ExpectMaskedLike(masked[key], value, secret, where + "." + key);
      }
    }
  } else if (plain.is_array()) {
    ASSERT_EQ(masked.size(), plain.size()) << where;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ExpectMaskedLike(masked[i], plain[i], secret, where + "[" + std::to_string(i) + "]");
    }
  } else {
    // Numbers, flags and null must be equal as they are, even when the secret is "12", "true" or
    // "null".
    EXPECT_EQ(masked, plain) << where;
  }
}

class JsonSecret : public testing::TestWithParam<const char*> {};

TEST_P(JsonSecret, EveryLineParsesAndOnlyItsTextsAreMasked) {
  const std::string secret = GetParam();
  // The objects are built once, before the secret is registered, and written twice. The two sets
  // of lines differ only by what Line does with the secret.
  const auto lines = EveryKindOfLine(secret);
  // The same lines written while no secret is registered: what the masked ones must look like.
  std::vector<json> plain;
  for (const auto& object : lines) plain.push_back(json::parse(host::json::Line(object)));
  rt::AddSecret(secret);
  std::vector<std::string> written;
  for (const auto& object : lines) written.push_back(host::json::Line(object));
  // Taken out before the first ASSERT, since a failed one returns at once and would leave the
  // secret registered for the next case.
  rt::RemoveSecret(secret);
  ASSERT_EQ(written.size(), plain.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    json masked;
    // A mask applied to the finished line would break its syntax with secrets such as a quote or
    // "\":\"", and the parse would throw; the written line is then shown.
    ASSERT_NO_THROW(masked = json::parse(written[i])) << written[i];
    // The kind starts the path in the failure messages, as in "ventana.controles[0].texto".
    ExpectMaskedLike(masked, plain[i], secret, plain[i]["tipo"].get<std::string>());
  }
}

// One digit, a quote, a backslash, a key's name, a kind's name, a number the lines hold and a
// word of the JSON syntax.
INSTANTIATE_TEST_SUITE_P(Passwords, JsonSecret,
                         testing::Values("1", "2", "12", "\"", "\\", "F12", "tipo", "ventana", "true", "null",
                                         "\":\"", "Tulva001"));

// Bytes that are not UTF-8 are written as U+FFFD; the mask sees the text as written, so that the
// replacement cannot put together a secret that the mask let through.
TEST(JsonLine, ASecretThatTheReplacementOfBadBytesWouldFormIsMasked) {
  const std::string secret = "ab\xEF\xBF\xBD\xEF\xBF\xBD";
  rt::AddSecret(secret);
  // Neither 0xFF nor 0xFE can occur in UTF-8, so each becomes its own U+FFFD. "ab" followed by two
  // of them is exactly the secret, though the text passed in did not contain it.
  const auto line = host::json::Line(host::json::Error("clave ab\xFF\xFE y nada mas"));
  rt::RemoveSecret(secret);
  EXPECT_EQ(line.find(secret), std::string::npos) << line;
  EXPECT_EQ(json::parse(line)["texto"], "clave <secret> y nada mas");
  // A secret typed in another encoding (a Latin-1 n with tilde) shows as the line shows it, masked.
  const std::string latin1 = "a\xF1o";
  rt::AddSecret(latin1);
  EXPECT_EQ(json::parse(host::json::Line(host::json::Error("la clave a\xF1o")))["texto"], "la clave <secret>");
  rt::RemoveSecret(latin1);
  // A stray byte as the secret matches no byte inside a whole character.
  const std::string stray = "\xBD";
  rt::AddSecret(stray);
  // These three bytes are one valid character that ends in 0xBD. Masking that byte would cut the
  // character in two, while the lone 0xBD in the next check is masked.
  EXPECT_EQ(json::parse(host::json::Line(host::json::Error("\xE1\x8A\xBD")))["texto"], "\xE1\x8A\xBD");
  EXPECT_EQ(json::parse(host::json::Line(host::json::Error("x\xBDy")))["texto"], "x<secret>y");
  rt::RemoveSecret(stray);
  // Valid text of every length stays as it is.
  EXPECT_EQ(json::parse(host::json::Line(host::json::Error("a\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80")))["texto"],
            "a\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80");
}

// Whole objects are compared, so a key added to one of these lines fails the test as much as a
// missing or renamed one.
TEST(JsonLine, NotificationsAndEnds) {
  const auto note = Read(host::json::Notification({.code = 2, .sender = 2, .parameter = 0}));
  EXPECT_EQ(note, json::parse(R"({"tipo":"aviso","codigo":2,"remitente":2,"parametro":0})"));
  EXPECT_EQ(Read(host::json::End(2)), json::parse(R"({"tipo":"fin","codigo":2})"));
  EXPECT_EQ(Read(host::json::Error("mal", 3)), json::parse(R"({"tipo":"error","linea":3,"texto":"mal"})"));
}

}  // namespace
