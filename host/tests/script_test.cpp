// The headless mode's line language: what each line means, and the first wrong line of a script.
#include "script.h"

#include <gtest/gtest.h>

namespace {

using host::script::Parse;
using host::script::Step;
using host::script::Verb;

// Checks host::script::Parse, which turns a script's text into either a list of steps or one error
// with its line and message. Tests of a single good line go through One, which reports a refused
// line as a failure and returns an empty Step, so the caller's own checks still run and may fail
// as well. Tables pair a line with the fields its step must carry, and other tables pair a wrong
// line with the number or the exact message of its error. Further tests cover line counting, the
// ends of number ranges and words that nearly look like something else. The tests share no state,
// so their order doesn't matter.
Step One(const std::string& line) {
  auto parsed = Parse(line);
  if (const auto* error = std::get_if<host::script::Error>(&parsed)) {
    // Not a fatal assertion: those return without a value, and this function has to return a Step.
    ADD_FAILURE() << line << ": " << error->what;
    return {};
  }
  const auto& steps = std::get<std::vector<Step>>(parsed);
  EXPECT_EQ(steps.size(), 1u) << line;
  // The size check above doesn't stop the function, and front() on an empty vector is undefined,
  // so the empty list is handled here.
  return steps.empty() ? Step{} : steps.front();
}

// One good line and what its step must hold. Fields that the verb doesn't use are listed with
// their defaults, so a value landing in the wrong field fails too.
struct LineCase {
  const char* line;
  Verb verb;
  const char* target;
  // Holds a long for a position, a string for a row's text, or a RecordRef. 0L stands for a line
  // that names no row; it can't be mistaken for a position, since row 0 is refused.
  host::script::RowRef row;
  const char* text;
};

class ScriptLine : public testing::TestWithParam<LineCase> {};

// The line number is 1 for each case because One parses a script of a single line.
TEST_P(ScriptLine, SaysWhatToDoToWhichControl) {
  const auto& c = GetParam();
  const auto step = One(c.line);
  EXPECT_EQ(step.verb, c.verb) << c.line;
  EXPECT_EQ(step.target, c.target) << c.line;
  EXPECT_EQ(step.row, c.row) << c.line;
  EXPECT_EQ(step.text, c.text) << c.line;
  EXPECT_EQ(step.line, 1);
}

// Covers quoting, comments and blanks. A # after ?Button7 starts a comment, while the one inside
// quotes stays in the text. Tabs separate words as spaces do, and blanks before the verb are
// skipped. An empty quoted text is a valid thing to type, not a missing word.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptLine,
    testing::Values(
        LineCase{"ventana \"Sistema de Evaluacion\"", Verb::Window, "Sistema de Evaluacion", 0L, ""},
        LineCase{"ventana Tulva001", Verb::Window, "Tulva001", 0L, ""},
        LineCase{"resaltar ?List1 3", Verb::Highlight, "?List1", 3L, ""},
        LineCase{"elegir ?List1 \"Plan de Accion\"", Verb::Choose, "?List1", std::string("Plan de Accion"), ""},
        // A quoted number is a row's text, not its position.
        LineCase{"elegir ?List1 \"12\"", Verb::Choose, "?List1", std::string("12"), ""},
        LineCase{"expandir ?List1 3", Verb::Expand, "?List1", 3L, ""},
        LineCase{"contraer ?List1 \"Evaluacion\"", Verb::Collapse, "?List1", std::string("Evaluacion"), ""},
        LineCase{"escribir ?loc:find \"accion\"", Verb::Type, "?loc:find", 0L, "accion"},
        LineCase{"escribir ?loc:find \"dice \\\"si\\\" # no es comentario\"", Verb::Type, "?loc:find", 0L,
                 "dice \"si\" # no es comentario"},
        LineCase{"escribir ?loc:find \"\"", Verb::Type, "?loc:find", 0L, ""},
        LineCase{"pulsar ?Button7   # expandir todo", Verb::Press, "?Button7", 0L, ""},
        LineCase{"  \tpulsar\t?Button4", Verb::Press, "?Button4", 0L, ""},
        LineCase{"cerrar", Verb::Close, "", 0L, ""},
        LineCase{"mostrar-menu", Verb::ShowMenu, "", 0L, ""}));

// Both words give the same verb, and only the checked flag tells them apart, so code that looks at
// the verb alone would tick a box that the script wants cleared.
TEST(ScriptLine, ChecksAndUnchecksABox) {
  EXPECT_TRUE(One("marcar ?LOC:EXACT").checked);
  EXPECT_FALSE(One("desmarcar ?LOC:EXACT").checked);
  EXPECT_EQ(One("desmarcar ?LOC:EXACT").verb, Verb::Check);
}

// The width comes first. The two numbers differ so that swapping them would fail.
TEST(ScriptLine, ResizesInDialogUnits) {
  const auto step = One("tamano 232 372");
  EXPECT_EQ(step.verb, Verb::Resize);
  EXPECT_EQ(step.width, 232);
  EXPECT_EQ(step.height, 372);
}

struct KeyCase {
  const char* text;
  // Modifier bits joined by | with the key itself; a letter or a digit is its character code.
  rt::KeyCode key;
};

class ScriptKey : public testing::TestWithParam<KeyCase> {};

// Takes each key three ways: through ParseKey alone, through a whole "tecla" line, and out through
// KeyName and back. A key added to the parser but not to KeyName fails the last one.
TEST_P(ScriptKey, NamesAKeyWithItsModifiers) {
  const auto& c = GetParam();
  // Wrapped in an optional so that a key that isn't recognised shows as a mismatch, with no empty
  // optional dereferenced.
  EXPECT_EQ(host::script::ParseKey(c.text), std::optional<rt::KeyCode>(c.key)) << c.text;
  EXPECT_EQ(One(std::string("tecla ") + c.text).key, c.key) << c.text;
  // Written back the way a script writes it, it reads the same.
  EXPECT_EQ(host::script::ParseKey(host::script::KeyName(c.key)), std::optional<rt::KeyCode>(c.key)) << c.text;
}

// Case is ignored in key names, as "alt+f11" and "pagedown" show, and a letter always gives its
// capital: "p" is 'P', with no Shift added.
INSTANTIATE_TEST_SUITE_P(Keys, ScriptKey,
                         testing::Values(KeyCase{"Alt+F12", rt::Key::Alt | rt::Key::F12},
                                         KeyCase{"alt+f11", rt::Key::Alt | rt::Key::F11},
                                         KeyCase{"Esc", rt::Key::Esc}, KeyCase{"Enter", rt::Key::Enter},
                                         KeyCase{"Down", rt::Key::Down}, KeyCase{"Left", rt::Key::Left},
                                         KeyCase{"Ctrl+Shift+A", rt::Key::Ctrl | rt::Key::Shift | 'A'},
                                         KeyCase{"F1", rt::Key::F1}, KeyCase{"PageUp", rt::Key::PageUp},
                                         KeyCase{"pagedown", rt::Key::PageDown}, KeyCase{"Home", rt::Key::Home},
                                         KeyCase{"End", rt::Key::End}, KeyCase{"p", 'P'}, KeyCase{"7", '7'}));

// A modifier with no key, an unknown modifier, F0 and F13 on either side of the function keys,
// text glued after a key, and a repeated modifier all give nothing. The repeat is noticed whatever
// its case: "Ctrl+Shift+ctrl+A" names Ctrl twice.
TEST(ScriptKey, UnknownKeysAreNotGuessed) {
  for (const char* text : {"Alt+", "Hyper+F1", "F13", "F0", "Flecha", "", "Alt+F12x", "Alt+Alt+F1", "Ctrl+Shift+ctrl+A"}) {
    EXPECT_EQ(host::script::ParseKey(text), std::nullopt) << text;
  }
}

struct AnswerCase {
  const char* word;
  rt::Buttons button;
};

class ScriptAnswer : public testing::TestWithParam<AnswerCase> {};

// Looks at the parsed step only; no box is opened here.
TEST_P(ScriptAnswer, AnswersTheNextBox) {
  const auto& c = GetParam();
  const auto step = One(std::string("responder ") + c.word);
  EXPECT_EQ(step.verb, Verb::Answer);
  EXPECT_EQ(step.answer, c.button);
}

// The answer's case is ignored ("no", "ACEPTAR"), unlike the verb's, which has to be lower case.
INSTANTIATE_TEST_SUITE_P(Answers, ScriptAnswer,
                         testing::Values(AnswerCase{"Si", rt::Button::Yes}, AnswerCase{"no", rt::Button::No},
                                         AnswerCase{"Cancelar", rt::Button::Cancel},
                                         AnswerCase{"ACEPTAR", rt::Button::Ok}));

// The text has seven lines, and steps stand on 3, 5 and 7. The comments and blank lines between
// them give no step but still count, so an error or a report points at the line the author sees in
// an editor. The last line has no newline and is still read.
TEST(Script, KeepsLineNumbersPastCommentsAndBlankLines) {
  auto parsed = Parse("# guion\n\nventana Tulva001\r\n   # nada\npulsar ?Button7\n\ncerrar");
  ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed));
  const auto& steps = std::get<std::vector<Step>>(parsed);
  // Fatal, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].line, 3);
  // The carriage return of a Windows line ending isn't kept in the source.
  EXPECT_EQ(steps[0].source, "ventana Tulva001");
  EXPECT_EQ(steps[1].line, 5);
  EXPECT_EQ(steps[2].line, 7);
}

// Empty input is a good script that does nothing, so it gives an empty list and not an error.
TEST(Script, AnEmptyScriptHasNoSteps) {
  for (const char* text : {"", "\n", "# solo un comentario\n\n"}) {
    auto parsed = Parse(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << text;
    EXPECT_TRUE(std::get<std::vector<Step>>(parsed).empty()) << text;
  }
}

struct WrongCase {
  // A std::string and not a const char*, because some scripts hold a NUL, at which a C string
  // would end.
  std::string script;
  // Counted from 1, as in Step.
  int line;
};

class WrongScript : public testing::TestWithParam<WrongCase> {};

// One error is returned for the whole script, even when good lines come before it. The message
// only has to exist here; exact wordings are compared in the tests further down.
TEST_P(WrongScript, NamesTheFirstWrongLine) {
  const auto& c = GetParam();
  auto parsed = Parse(c.script);
  // Fatal, since std::get on a list of steps would throw.
  ASSERT_TRUE(std::holds_alternative<host::script::Error>(parsed)) << c.script;
  const auto& error = std::get<host::script::Error>(parsed);
  EXPECT_EQ(error.line, c.line) << c.script;
  EXPECT_FALSE(error.what.empty());
}

// The scripts with a NUL give their length by hand (19 and 38), because the constructor would
// otherwise stop at the NUL; change the text and the number has to follow. The byte order mark is
// a literal apart from "cerrar" because a hex escape would take the c and e that follow as more
// digits. 2147483648 is one past the largest signed 32-bit value, and 26 characters is one past
// the longest process name.
INSTANTIATE_TEST_SUITE_P(
    Errors, WrongScript,
    testing::Values(WrongCase{"saltar ?Button1", 1},                  // unknown verb
                    WrongCase{"cerrar\npulsar", 2},                   // missing control
                    WrongCase{"pulsar Button7", 1},                   // a control's name starts with ?
                    WrongCase{"pulsar ?Button7 ?Button8", 1},         // one too many
                    WrongCase{"escribir ?loc:find \"accion", 1},      // quote left open
                    WrongCase{"escribir ?loc:find \"a\"b", 1},        // text glued to a quote
                    WrongCase{"resaltar ?List1 0", 1},                // rows count from 1
                    WrongCase{"resaltar ?List1 -2", 1},
                    WrongCase{"tecla Alt+F13", 1},
                    WrongCase{"responder Quizas", 1},
                    WrongCase{"tamano 0 100", 1}, WrongCase{"tamano ancho alto", 1},
                    WrongCase{"ventana", 1}, WrongCase{"cerrar ahora", 1},
                    WrongCase{"# bien\nventana Tulva001\nPULSAR ?Button7", 3},   // verbs are lower case
                    WrongCase{"cerrar\n\xEF\xBB\xBF" "cerrar", 2},              // a mark only before the first line
                    WrongCase{std::string("cerrar\n# a\0b\ncerrar", 19), 2},      // a NUL, in a comment too
                    WrongCase{std::string("cerrar\ncerrar\nescribir ?loc:find \"a\0b\"", 38), 3},
                    WrongCase{"evento 1025", 1}, WrongCase{"evento 1024", 1},      // 1024 needs its value
                    WrongCase{"evento 1024 2147483648", 1}, WrongCase{"evento 99999 1", 1},
                    WrongCase{"peticion 256", 1}, WrongCase{"peticion -1", 1}, WrongCase{"peticion", 1},
                    WrongCase{"proceso \"12345678901234567890123456\"", 1},  // 26 characters
                    WrongCase{"abrir-menu ya", 1}, WrongCase{"esperar", 1}, WrongCase{"esperar ventana", 1},
                    WrongCase{"esperar hilo 0", 1}, WrongCase{"esperar libre 0", 1}, WrongCase{"esperar libre 3600001", 1},
                    WrongCase{"cerrar\nesperar hilo 99999999999999999999", 2},  // past any thread's number
                    WrongCase{"cerrar\ntecla Alt+Alt+F1", 2},                   // a modifier twice
                    WrongCase{"esperar ventana Tulva001 5 6", 1}, WrongCase{"esperar cerrada Tulva001", 1},
                    WrongCase{"elegir ?List1 procedimiento \"\"", 1},
                    WrongCase{"elegir ?List1 modulo \"Ayuda\"", 1},
                    // Text glued to a quote, where the extra word would make a line of the right length.
                    WrongCase{"esperar hilo \"TAREA\"500", 1}, WrongCase{"esperar ventana \"Tulva001\"5", 1}));

// The mark is dropped before the first line is read, so it appears neither in the step's source
// nor in front of its verb, and the line keeps number 1.
TEST(Script, SkipsAByteOrderMarkBeforeTheFirstLine) {
  auto parsed = Parse("\xEF\xBB\xBFpulsar ?Button7\r\ncerrar\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<host::script::Step>>(parsed));
  const auto& steps = std::get<std::vector<host::script::Step>>(parsed);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].line, 1);
  EXPECT_EQ(steps[0].source, "pulsar ?Button7");
  EXPECT_EQ(steps[0].target, "?Button7");
  EXPECT_EQ(steps[1].line, 2);
}

// The event's number and its value are separate fields. A request has no field of its own: its
// code travels in value, with event left at 0.
struct HostLineCase {
  const char* line;
  Verb verb;
  long event;
  long value;
  const char* text;
};

class ScriptHostLine : public testing::TestWithParam<HostLineCase> {};

TEST_P(ScriptHostLine, CarriesItsNumbersAndText) {
  const auto& c = GetParam();
  const auto step = One(c.line);
  EXPECT_EQ(step.verb, c.verb) << c.line;
  EXPECT_EQ(step.event, c.event) << c.line;
  EXPECT_EQ(step.value, c.value) << c.line;
  EXPECT_EQ(step.text, c.text) << c.line;
}

// A value may be negative, and event 99999 takes none, so its value stays 0. A process name may be
// empty, although the name after "procedimiento" may not.
INSTANTIATE_TEST_SUITE_P(Lines, ScriptHostLine,
                         testing::Values(HostLineCase{"evento 1024 317", Verb::Event, 1024, 317, ""},
                                         HostLineCase{"evento 1024 -5", Verb::Event, 1024, -5, ""},
                                         HostLineCase{"evento 99999", Verb::Event, 99999, 0, ""},
                                         HostLineCase{"peticion 2", Verb::Request, 0, 2, ""},
                                         HostLineCase{"peticion 255", Verb::Request, 0, 255, ""},
                                         HostLineCase{"proceso \"Dunf:SlcHEPA\"", Verb::Saved, 0, 0, "Dunf:SlcHEPA"},
                                         HostLineCase{"proceso \"\"", Verb::Saved, 0, 0, ""},
                                         HostLineCase{"proceso \"1234567890123456789012345\"", Verb::Saved, 0, 0,
                                                      "1234567890123456789012345"},  // 25 characters, the most
                                         HostLineCase{"abrir-menu", Verb::StartMenu, 0, 0, ""}));

struct WaitLineCase {
  const char* line;
  host::script::WaitFor wait;
  // The window's title or the thread's name; empty when the thread is given by number or the line
  // waits for neither.
  const char* target;
  // 0 when the line gives no number. A script can't ask for thread 0, so the two can't be
  // confused.
  long thread;
  // Milliseconds, or 0 when the line sets no bound of its own.
  long boundMs;
};

class ScriptWait : public testing::TestWithParam<WaitLineCase> {};

// Target and thread are both checked on every line, so a thread read as a name as well as a number
// would fail.
TEST_P(ScriptWait, SaysWhatItWaitsForAndHowLong) {
  const auto& c = GetParam();
  const auto step = One(c.line);
  EXPECT_EQ(step.verb, Verb::Wait) << c.line;
  EXPECT_EQ(step.wait, c.wait) << c.line;
  EXPECT_EQ(step.target, c.target) << c.line;
  EXPECT_EQ(step.thread, c.thread) << c.line;
  EXPECT_EQ(step.boundMs, c.boundMs) << c.line;
}

using host::script::WaitFor;
// After "hilo" the first word is the thread and the second the bound: "7 500" is thread 7 for at
// most 500 ms. Quotes decide between number and name, so "3" in quotes lands in target and leaves
// thread at 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptWait,
    testing::Values(WaitLineCase{"esperar ventana \"Ayuda - Tulva:TreeApp\"", WaitFor::Window, "Ayuda - Tulva:TreeApp", 0, 0},
                    WaitLineCase{"esperar ventana Wox71Ayuda 2500", WaitFor::Window, "Wox71Ayuda", 0, 2500},
                    WaitLineCase{"esperar hilo 3", WaitFor::ThreadEnd, "", 3, 0},
                    WaitLineCase{"esperar hilo \"3\" 40", WaitFor::ThreadEnd, "3", 0, 40},  // quoted: a name
                    WaitLineCase{"esperar hilo \"DUNF:BRWHEPA\"", WaitFor::ThreadEnd, "DUNF:BRWHEPA", 0, 0},
                    WaitLineCase{"esperar libre", WaitFor::Uncovered, "", 0, 0},
                    WaitLineCase{"esperar libre 3600000", WaitFor::Uncovered, "", 0, 3600000},  // an hour, the most
                    WaitLineCase{"esperar hilo 3 1", WaitFor::ThreadEnd, "", 3, 1},
                    WaitLineCase{"esperar libre 700", WaitFor::Uncovered, "", 0, 700},
                    // A name of letters followed by its bound: the bound is not the thread.
                    WaitLineCase{"esperar hilo TAREA 500", WaitFor::ThreadEnd, "TAREA", 0, 500},
                    WaitLineCase{"esperar hilo 7 500", WaitFor::ThreadEnd, "", 7, 500}));

// The word before the name is stored in capitals, whatever the script wrote, and the name is
// stored as given.
TEST(ScriptLine, NamesARowByItsProcedure) {
  const auto step = One("elegir ?List1 procedimiento \"KEB:BRWOFIOHAV\"");
  EXPECT_EQ(step.verb, Verb::Choose);
  EXPECT_EQ(step.target, "?List1");
  // The outer parentheses are needed: the macro would take the comma inside the braces as the
  // start of another argument.
  EXPECT_EQ(step.row, (host::script::RowRef{host::script::RecordRef{"PROCEDIMIENTO", "KEB:BRWOFIOHAV"}}));
  // Quoted, the word is a caption like any other.
  EXPECT_EQ(One("elegir ?List1 \"procedimiento\"").row, (host::script::RowRef{std::string("procedimiento")}));
}

// What the script's author reads for a wrong line: the form the verb wants, with its own name.
TEST(Script, SaysHowAWrongLineIsWritten) {
  struct Case {
    const char* line;
    const char* what;
  };
  // Two kinds of message are told apart here. A wrong number of words gives the verb's form, as
  // "tamano 5" does; the right number with a bad value gives a message about the value, as "tamano
  // 100000 100001" does. The form repeats the verb as written, so "desmarcar" isn't answered with
  // "marcar". The whole text is compared, so rewording a message means changing it here too.
  const Case cases[] = {
      {"cerrar ahora", "se espera: cerrar"},
      {"mostrar-menu 1", "se espera: mostrar-menu"},
      {"abrir-menu ya", "se espera: abrir-menu"},
      {"ventana", "se espera: ventana \"nombre o titulo\""},
      {"pulsar", "se espera: pulsar ?Control"},
      {"desmarcar ?A ?B", "se espera: desmarcar ?Control"},
      {"escribir ?loc:find", "se espera: escribir ?Control \"texto\""},
      {"resaltar ?List1", "se espera: resaltar ?Lista fila (numero, \"texto\" o procedimiento \"NOMBRE\")"},
      {"contraer ?List1 1 2", "se espera: contraer ?Lista fila (numero, \"texto\" o procedimiento \"NOMBRE\")"},
      {"tecla", "se espera: tecla Alt+F12"},
      {"tecla Alt+F13", "tecla desconocida 'Alt+F13'"},
      {"tamano 5", "se espera: tamano ancho alto"},
      {"tamano 100000 100001", "el ancho y el alto son numeros enteros positivos"},
      {"responder", "se espera: responder Si | No | Cancelar | Aceptar"},
      {"peticion", "se espera: peticion codigo (0 a 255)"},
      {"proceso", "se espera: proceso \"NOMBRE\""},
      {"evento", "se espera: evento 1024 valor, o evento 99999"},
      {"evento 1024", "se espera: evento 1024 valor (el LONG de GLO:QVARIA)"},
      {"evento 99999 1", "se espera: evento 99999"},
      {"pulsar Button7", "'Button7' no es el nombre de un control (empieza con '?')"},
  };
  for (const auto& c : cases) {
    // Kept in a variable because the error pointer below points into it.
    const auto parsed = Parse(c.line);
    const auto* error = std::get_if<host::script::Error>(&parsed);
    // Fatal, since the pointer is used right after; the first line wrongly accepted ends the test
    // and the rest of the table isn't tried.
    ASSERT_NE(error, nullptr) << c.line;
    EXPECT_EQ(error->line, 1) << c.line;
    EXPECT_EQ(error->what, c.what) << c.line;
  }
  // The counterpart of the 100001 refused above: 100000 is still accepted for both sides.
  const auto largest = One("tamano 100000 100000");
  EXPECT_EQ(largest.width, 100000);
  EXPECT_EQ(largest.height, 100000);
}

// Each number's range at both its ends: the first value past it is refused, the last within it
// kept as written.
TEST(Script, NumbersAreKeptUpToTheEndsOfTheirRanges) {
  // Here kept says whether the line gives steps at all. The values that survive are checked one by
  // one after the loop.
  const struct {
    const char* line;
    bool kept;
  } edges[] = {
      {"tamano 1 1", true},          {"tamano 0 1", false},          {"tamano 1 0", false},
      {"tamano 100000 7", true},     {"tamano 100001 7", false},     {"tamano 7 100001", false},
      {"peticion 0", true},          {"peticion 255", true},         {"peticion 256", false},
      {"esperar libre 1", true},     {"esperar libre 3600000", true}, {"esperar libre 3600001", false},
      {"esperar libre", true},       {"esperar ventana Tulva001", true}, {"esperar ventana Tulva001 1", true},
  };
  for (const auto& edge : edges) {
    // One comparison serves both outcomes: a good line refused and a bad line accepted both fail,
    // and the loop goes on to the next edge.
    EXPECT_EQ(std::holds_alternative<std::vector<Step>>(Parse(edge.line)), edge.kept) << edge.line;
  }
  EXPECT_EQ(One("tamano 1 1").width, 1);
  EXPECT_EQ(One("tamano 1 1").height, 1);
  EXPECT_EQ(One("tamano 100000 7").width, 100000);
  EXPECT_EQ(One("peticion 0").value, 0);
  EXPECT_EQ(One("peticion 255").value, 255);
  EXPECT_EQ(One("esperar libre 1").boundMs, 1);
  EXPECT_EQ(One("esperar libre 3600000").boundMs, 3600000);
  EXPECT_EQ(One("esperar libre").wait, host::script::WaitFor::Uncovered);
  // No bound reads as 0. An explicit 0 is refused, so a 0 here can only mean that the line gave
  // none.
  EXPECT_EQ(One("esperar libre").boundMs, 0);
  EXPECT_EQ(One("esperar hilo 1").thread, 1);
  // Twenty nines are more than a 64-bit integer holds. The number must be refused and not wrapped
  // round or cut to some other thread, and the message repeats its digits as written.
  const auto past = Parse("esperar hilo 99999999999999999999");
  ASSERT_TRUE(std::holds_alternative<host::script::Error>(past));
  EXPECT_EQ(std::get<host::script::Error>(past).what, "el hilo 99999999999999999999 no existe: el numero es demasiado grande");
  // The number after the title is the bound, although the title has no quotes to mark its end.
  const auto window = One("esperar ventana Tulva001 1");
  EXPECT_EQ(window.wait, host::script::WaitFor::Window);
  EXPECT_EQ(window.target, "Tulva001");
  EXPECT_EQ(window.boundMs, 1);
}

// Every form that names a control checks its name, and a row counts from 1.
TEST(Script, EveryFormChecksItsControlAndRow) {
  // The control is checked in forms with a row, with a procedure and with neither. A lone "?" has
  // the right start but no name after it, so it is refused too.
  const struct {
    const char* line;
    const char* what;
  } wrong[] = {
      {"resaltar List1 1", "'List1' no es el nombre de un control (empieza con '?')"},
      {"elegir List1 procedimiento \"Informes\"", "'List1' no es el nombre de un control (empieza con '?')"},
      {"marcar Exacto", "'Exacto' no es el nombre de un control (empieza con '?')"},
      {"pulsar ?", "'?' no es el nombre de un control (empieza con '?')"},
      {"resaltar ?List1 0", "la fila 0 no existe: las filas se cuentan desde 1"},
  };
  for (const auto& c : wrong) {
    const auto parsed = Parse(c.line);
    const auto* error = std::get_if<host::script::Error>(&parsed);
    ASSERT_NE(error, nullptr) << c.line;
    EXPECT_EQ(error->what, c.what) << c.line;
  }
  // The first row and the shortest name that are accepted, next to the refusals above.
  EXPECT_EQ(One("resaltar ?List1 1").row, host::script::RowRef{1L});
  EXPECT_EQ(One("pulsar ?A").target, "?A");
}

// Words that only look like a number, a keyword or an escape are read for what they are.
TEST(Script, NearMissesAreReadForWhatTheyAre) {
  // A number with something glued after it is not a number: a row's text, or a wrong line.
  EXPECT_EQ(One("resaltar ?List1 12x").row, (host::script::RowRef{std::string("12x")}));
  // Not a whole number, so it is looked up as text; it isn't rounded to row 3.
  EXPECT_EQ(One("elegir ?List1 3.5").row, (host::script::RowRef{std::string("3.5")}));
  // Where a row takes any text, a near number is still useful, but these places need a number, so
  // "12x" or "5ms" is refused whole and not read as 12 or 5. Each message names the value that is
  // wrong, which shows that the line had the right number of words.
  const struct {
    const char* line;
    const char* what;
  } wrong[] = {
      {"tamano 12x 7", "el ancho y el alto son numeros enteros positivos"},
      {"tamano 7 12x", "el ancho y el alto son numeros enteros positivos"},
      {"peticion 7x", "el codigo de peticion es un numero de 0 a 255"},
      {"esperar libre 5ms", "la espera maxima va en milisegundos, de 1 a 3600000"},
      {"evento 1024 3x", "el valor del evento 1024 es un numero entero de 32 bits"},
      {"evento 99999x", "se espera: evento 1024 valor, o evento 99999"},
      // Quoted, "procedimiento" is a row's text, so a word after it is one too many.
      {"resaltar ?List1 \"procedimiento\" \"KEB:BRWOFIOHAV\"",
       "se espera: resaltar ?Lista fila (numero, \"texto\" o procedimiento \"NOMBRE\")"},
      // The answer named is the one the line gives, not the verb.
      {"responder Quizas", "respuesta desconocida 'Quizas'"},
      {"responder Sii", "respuesta desconocida 'Sii'"},
  };
  for (const auto& c : wrong) {
    const auto parsed = Parse(c.line);
    const auto* error = std::get_if<host::script::Error>(&parsed);
    ASSERT_NE(error, nullptr) << c.line;
    EXPECT_EQ(error->what, c.what) << c.line;
  }
  // Inside quotes only \" and \\ are escapes; a backslash before anything else stays as written.
  const struct {
    // Escaped twice, once for C++ and once for the script: "a\\\\b" in this source is a\\b in the
    // script and a\b in the step.
    const char* line;
    const char* text;
  } typed[] = {
      {"escribir ?loc:find \"C:\\temp\"", "C:\\temp"},
      {"escribir ?loc:find \"a\\nb\"", "a\\nb"},
      {"escribir ?loc:find \"a\\\\b\"", "a\\b"},
      {"escribir ?loc:find \"\\\"x\\\"\"", "\"x\""},
      {"escribir ?loc:find \"fin\\\\\"", "fin\\"},
  };
  // The last case ends in an escaped backslash, so the quote after it closes the text. A reader
  // that only looked at the character before the quote would take it as escaped and report the
  // text as left open.
  for (const auto& c : typed) EXPECT_EQ(One(c.line).text, c.text) << c.line;
}

}  // namespace
