/*
 * Turns the text of a headless script into a list of steps, or into the first error with its line
 * number. Parse cuts the text into lines, Words splits a line, FindVerb finds the row of VerbForms
 * for its first word, and that row's reader fills the Step. Where a row gives a fixed count, Parse
 * checks it before the reader runs, so those readers index their words unchecked; Counted readers
 * must test the size first. Nothing is carried out here: a control, window or procedure is stored
 * by name, without asking whether it exists.
 */
#include "script.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "runtime/text.h"

namespace host::script {
namespace {

// Splits a line into words: blanks separate, double quotes group, \" and \\ inside quotes stand
// for themselves, and a '#' that starts a word starts a comment. Nothing when a quote is left open.
std::optional<std::vector<std::string>> Words(std::string_view line, std::vector<bool>& quoted) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;  // the rest of the line is a comment
    std::string word;
    // Pushed once per word, so quoted[i] describes words[i]. Readers need it to tell 3 from "3":
    // elegir ?List1 "3" gives false, false, true.
    quoted.push_back(line[i] == '"');
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      if (!closed) return std::nullopt;
      // A closing quote must end the word: "ab"c is refused rather than split in two. In an
      // unquoted word, by contrast, a quote or '#' past the first character is plain text.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Takes a whole word as a decimal number or gives nothing: an empty word, "12x", "+5" and a value
// too large for long all fail, while "-5" passes, so callers check the range themselves.
std::optional<long> Number(std::string_view text) {
  long value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

struct Answer {
  const char* name;
  rt::Buttons button;
};
// Read in both directions: ReadAnswer goes from name to button, ButtonName from button to name.
constexpr Answer Answers[] = {{"Si", rt::Button::Yes},        {"No", rt::Button::No},
                              {"Cancelar", rt::Button::Cancel}, {"Aceptar", rt::Button::Ok},
                              {"Abortar", rt::Button::Abort},   {"Reintentar", rt::Button::Retry},
                              {"Ignorar", rt::Button::Ignore},  {"Ayuda", rt::Button::Help}};

// One line as read: its number in the script, its words and which of them were quoted.
struct Line {
  int number;
  // References to Parse's locals for the current line, so a Line must not outlive that turn of the
  // loop; what a Step keeps has to be copied out.
  const std::vector<std::string>& w;
  const std::vector<bool>& quoted;

  Error Fault(std::string what) const { return Error{number, std::move(what)}; }
  // The error when `count` words do not follow the verb; `form` is how the line is written.
  std::optional<Error> Expect(std::size_t count, const std::string& form) const {
    // The verb itself is w[0], hence the extra one: a count of 2 wants three words.
    if (w.size() != count + 1) return Fault("se espera: " + form);
    return std::nullopt;
  }
  std::optional<Error> Control(const std::string& word) const {
    // Checks the shape only; a lone '?' is refused because no name follows it.
    if (word.size() < 2 || word[0] != '?') return Fault("'" + word + "' no es el nombre de un control (empieza con '?')");
    return std::nullopt;
  }
};

using Reader = std::optional<Error> (*)(const Line&, Step&);

std::optional<Error> ReadTarget(const Line& line, Step& step) {
  step.target = line.w[1];
  return std::nullopt;
}

std::optional<Error> ReadControl(const Line& line, Step& step) {
  if (auto error = line.Control(line.w[1])) return error;
  step.target = line.w[1];
  return std::nullopt;
}

std::optional<Error> ReadNothing(const Line&, Step&) { return std::nullopt; }

// resaltar, elegir, expandir, contraer: a list and its row by number, text or procedure.
std::optional<Error> ReadRow(const Line& line, Step& step) {
  const auto& w = line.w;
  // The bare keyword selects this form only with four words. With three, elegir ?List1
  // procedimiento looks for a row whose text is "procedimiento".
  if (w.size() == 4 && !line.quoted[2] && w[2] == "procedimiento") {
    if (auto error = line.Control(w[1])) return error;
    if (w[3].empty()) return line.Fault("falta el procedimiento de la fila");
    step.target = w[1];
    step.row = RecordRef{"PROCEDIMIENTO", w[3]};
    return std::nullopt;
  }
  if (auto error = line.Expect(2, w[0] + " ?Lista fila (numero, \"texto\" o procedimiento \"NOMBRE\")")) return error;
  if (auto error = line.Control(w[1])) return error;
  step.target = w[1];
  // Quoting forces text: a bare 3 is the third row, "3" is the row that shows 3.
  const auto n = line.quoted[2] ? std::nullopt : Number(w[2]);
  if (n && *n < 1) return line.Fault("la fila " + w[2] + " no existe: las filas se cuentan desde 1");
  if (n) {
    step.row = *n;
  } else {
    step.row = w[2];
  }
  return std::nullopt;
}

std::optional<Error> ReadTyped(const Line& line, Step& step) {
  if (auto error = ReadControl(line, step)) return error;
  step.text = line.w[2];
  return std::nullopt;
}

std::optional<Error> ReadCheck(const Line& line, Step& step) {
  if (auto error = ReadControl(line, step)) return error;
  // Both verbs share Verb::Check, so the word as written is what decides between ticking and
  // clearing.
  step.checked = line.w[0] == "marcar";
  return std::nullopt;
}

std::optional<Error> ReadKey(const Line& line, Step& step) {
  const auto key = rt::ParseKey(line.w[1]);
  if (!key) return line.Fault("tecla desconocida '" + line.w[1] + "'");
  step.key = *key;
  return std::nullopt;
}

std::optional<Error> ReadSize(const Line& line, Step& step) {
  const auto width = Number(line.w[1]);
  const auto height = Number(line.w[2]);
  // The upper bound also keeps the casts to int below from losing anything.
  if (!width || !height || *width < 1 || *height < 1 || *width > 100000 || *height > 100000) {
    return line.Fault("el ancho y el alto son numeros enteros positivos");
  }
  step.width = static_cast<int>(*width);
  step.height = static_cast<int>(*height);
  return std::nullopt;
}

std::optional<Error> ReadAnswer(const Line& line, Step& step) {
  for (const auto& answer : Answers) {
    // Without a match step.answer keeps its initial None, which the check after the loop takes as
    // an unknown answer.
    if (rt::SameName(answer.name, line.w[1])) step.answer = answer.button;
  }
  if (step.answer == rt::Button::None) return line.Fault("respuesta desconocida '" + line.w[1] + "'");
  return std::nullopt;
}

// evento 1024 valor, or evento 99999.
std::optional<Error> ReadEvent(const Line& line, Step& step) {
  const auto& w = line.w;
  // The count depends on the code, so the size is tested here before w[1] is touched; evento alone
  // ends in the general error below.
  const auto code = w.size() >= 2 ? Number(w[1]) : std::nullopt;
  if (code && *code == HostRequestEvent) {
    if (auto error = line.Expect(2, "evento 1024 valor (el LONG de GLO:QVARIA)")) return error;
    const auto value = Number(w[2]);
    // The value travels in a long but must fit 32 bits: 2147483647 passes, 2147483648 is refused.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
      return line.Fault("el valor del evento 1024 es un numero entero de 32 bits");
    }
    step.value = *value;
  } else if (code && *code == ShowMenuEvent) {
    if (auto error = line.Expect(1, "evento 99999")) return error;
  } else {
    return line.Fault("se espera: evento 1024 valor, o evento 99999");
  }
  step.event = *code;
  return std::nullopt;
}

std::optional<Error> ReadRequest(const Line& line, Step& step) {
  const auto code = Number(line.w[1]);
  if (!code || *code < 0 || *code > 255) return line.Fault("el codigo de peticion es un numero de 0 a 255");
  step.value = *code;
  return std::nullopt;
}

std::optional<Error> ReadSaved(const Line& line, Step& step) {
  if (line.w[1].size() > 25) return line.Fault("el procedimiento guardado tiene hasta 25 caracteres");
  step.text = line.w[1];
  return std::nullopt;
}

// esperar ventana "nombre o titulo" | hilo numero | hilo "PROCEDIMIENTO" | libre, each with a bound
// of its own in milliseconds after it.
std::optional<Error> ReadWait(const Line& line, Step& step) {
  const auto& w = line.w;
  const char* form = "esperar ventana \"nombre o titulo\" | hilo numero | hilo \"PROCEDIMIENTO\" | libre [ms]";
  // Words due before the optional bound: two for libre, three otherwise. So in esperar libre 500
  // the third word is the bound, and in esperar hilo 3 500 the fourth is.
  const std::size_t given = w.size() >= 2 && w[1] == "libre" ? 2 : 3;
  // The size test comes first so that a bare esperar is refused before w[1] is read.
  if (w.size() < given || w.size() > given + 1 || (w[1] != "ventana" && w[1] != "hilo" && w[1] != "libre")) {
    return line.Fault(std::string("se espera: ") + form);
  }
  if (w.size() == given + 1) {
    const auto ms = Number(w[given]);
    // At most one hour. Zero is refused because boundMs 0 already means that the line gave no
    // bound of its own.
    if (!ms || *ms < 1 || *ms > 3600000) return line.Fault("la espera maxima va en milisegundos, de 1 a 3600000");
    step.boundMs = *ms;
  }
  if (w[1] == "libre") {
    step.wait = WaitFor::Uncovered;
    return std::nullopt;
  }
  if (w[1] == "ventana") {
    step.wait = WaitFor::Window;
    step.target = w[2];
    return std::nullopt;
  }
  step.wait = WaitFor::ThreadEnd;
  // As with rows, a quoted "3" is a procedure's name and a bare 3 a thread number.
  const auto thread = line.quoted[2] ? std::nullopt : Number(w[2]);
  // Number also gives nothing on overflow, so this tells 99999999999999999999 from a bare
  // procedure name.
  const bool digits = !line.quoted[2] && !w[2].empty() && w[2].find_first_not_of("0123456789") == std::string::npos;
  if (thread && *thread < 1) return line.Fault("los hilos se cuentan desde 1");
  // A number too large for a thread would otherwise be taken for a procedure's name.
  if (digits && !thread) return line.Fault("el hilo " + w[2] + " no existe: el numero es demasiado grande");
  if (thread) {
    step.thread = *thread;
  } else {
    step.target = w[2];
  }
  return std::nullopt;
}

// A verb, the words that follow it and how they are read.
struct VerbForm {
  std::string_view name;
  Verb verb;
  int arguments;          // the words after the verb; Counted: the reader counts them itself
  std::string_view form;  // how they are written, for the line that has too few or too many
  Reader read;
};
// Negative so that no real count equals it; Parse tests for it before converting the count to an
// unsigned size.
constexpr int Counted = -1;

// A row's count must cover the highest word its reader indexes: ReadTyped uses w[2], so escribir
// has 2.
constexpr VerbForm VerbForms[] = {
    {"ventana", Verb::Window, 1, "\"nombre o titulo\"", ReadTarget},
    {"resaltar", Verb::Highlight, Counted, "", ReadRow},
    {"elegir", Verb::Choose, Counted, "", ReadRow},
    {"expandir", Verb::Expand, Counted, "", ReadRow},
    {"contraer", Verb::Collapse, Counted, "", ReadRow},
    {"escribir", Verb::Type, 2, "?Control \"texto\"", ReadTyped},
    {"marcar", Verb::Check, 1, "?Control", ReadCheck},
    {"desmarcar", Verb::Check, 1, "?Control", ReadCheck},
    {"pulsar", Verb::Press, 1, "?Control", ReadControl},
    {"tecla", Verb::Key, 1, "Alt+F12", ReadKey},
    {"tamano", Verb::Resize, 2, "ancho alto", ReadSize},
    {"cerrar", Verb::Close, 0, "", ReadNothing},
    {"responder", Verb::Answer, 1, "Si | No | Cancelar | Aceptar", ReadAnswer},
    {"mostrar-menu", Verb::ShowMenu, 0, "", ReadNothing},
    {"evento", Verb::Event, Counted, "", ReadEvent},
    {"peticion", Verb::Request, 1, "codigo (0 a 255)", ReadRequest},
    {"proceso", Verb::Saved, 1, "\"NOMBRE\"", ReadSaved},
    {"abrir-menu", Verb::StartMenu, 0, "", ReadNothing},
    {"esperar", Verb::Wait, Counted, "", ReadWait},
};

// Verbs match exactly, case included. The pointer leads into the constant table and stays valid.
const VerbForm* FindVerb(std::string_view name) {
  for (const auto& verb : VerbForms) {
    if (verb.name == name) return &verb;
  }
  return nullptr;
}

}  // namespace

std::string ButtonName(rt::Buttons button) {
  for (const auto& answer : Answers) {
    if (answer.button == button) return answer.name;
  }
  // A value that equals no single row, such as None, gives an empty string.
  return {};
}

std::variant<std::vector<Step>, Error> Parse(std::string_view text) {
  std::vector<Step> steps;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // what some editors put first
  int number = 0;
  // The second condition lets an empty script through once, ending in an empty list of steps and
  // no error.
  while (!text.empty() || number == 0) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // Accepts CRLF line ends; otherwise the '\r' would stick to the last word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before comments are skipped, so a NUL inside a comment is refused too.
    if (line.find('\0') != std::string_view::npos) return Error{number, "la linea tiene un caracter nulo"};
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
      if (text.empty()) break;
      continue;
    }
    // Fresh for each line, because Words only appends to it.
    std::vector<bool> quoted;
    const auto words = Words(line, quoted);
    if (!words) return Error{number, "una comilla queda abierta"};
    const auto& w = *words;
    // w[0] exists: the line has a non-blank character that is not '#', and that starts a word.
    const VerbForm* verb = FindVerb(w[0]);
    if (verb == nullptr) return Error{number, "orden desconocida '" + w[0] + "'"};
    Step step;
    step.line = number;
    // Leading blanks are dropped, but a trailing comment stays in the source.
    step.source = std::string(line.substr(first));
    step.verb = verb->verb;
    const Line read{number, w, quoted};
    std::optional<Error> error;
    if (verb->arguments != Counted) {
      std::string form(verb->name);
      if (!verb->form.empty()) form += " " + std::string(verb->form);
      error = read.Expect(static_cast<std::size_t>(verb->arguments), form);
    }
    if (!error) error = verb->read(read, step);
    // The first error ends the parse and the steps read so far are discarded, so a caller never
    // gets half a script.
    if (error) return *error;
    steps.push_back(std::move(step));
    if (text.empty()) break;
  }
  return steps;
}

}  // namespace host::script
