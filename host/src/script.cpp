/*
 * Turns the text of a script into a list of steps, or into the first error with its line number.
 * Parse cuts the text into lines, Words cuts a line into words and notes which were quoted, and
 * the first word picks the verb whose case checks the arguments and fills the step. Nothing is
 * executed here, and one faulty line discards the whole script. Each case must finish its checks
 * before it indexes a word, since the number of words depends on the line.
 */
#include "script.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>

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
    // Kept in step with `words`, one flag for each word, so that a quoted "3" can later be told
    // from a bare 3.
    quoted.push_back(line[i] == '"');
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        // A backslash before any other character is an ordinary one, so "C:\x" keeps its
        // backslash.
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
      // Text stuck to a closing quote, as in "ab"c, is refused, not joined to the word; Parse
      // reports it with the same message as an open quote.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The whole word must be a number in range: "12a", "+3", an empty word and a value too large for a
// long give nothing. A minus sign is accepted, so callers check the lower limit themselves.
std::optional<long> Number(std::string_view text) {
  long value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Two words share Verb::Check; Parse tells them apart again by the word itself. The table is built
// at the first call and then shared.
const std::map<std::string, Verb>& Verbs() {
  static const std::map<std::string, Verb> verbs{
      {"ventana", Verb::Window},   {"resaltar", Verb::Highlight}, {"elegir", Verb::Choose},
      {"expandir", Verb::Expand},  {"contraer", Verb::Collapse},  {"escribir", Verb::Type},
      {"marcar", Verb::Check},     {"desmarcar", Verb::Check},    {"pulsar", Verb::Press},
      {"tecla", Verb::Key},        {"tamano", Verb::Resize},      {"cerrar", Verb::Close},
      {"responder", Verb::Answer}, {"mostrar-menu", Verb::ShowMenu}, {"evento", Verb::Event},
      {"peticion", Verb::Request}, {"proceso", Verb::Saved},         {"abrir-menu", Verb::StartMenu},
      {"esperar", Verb::Wait}};
  return verbs;
}

struct Answer {
  const char* name;
  rt::Buttons button;
};
// Serves both directions: ButtonName goes from button to word, and the verb `responder` from word
// to button.
constexpr Answer Answers[] = {{"Si", rt::Button::Yes},        {"No", rt::Button::No},
                              {"Cancelar", rt::Button::Cancel}, {"Aceptar", rt::Button::Ok},
                              {"Abortar", rt::Button::Abort},   {"Reintentar", rt::Button::Retry},
                              {"Ignorar", rt::Button::Ignore},  {"Ayuda", rt::Button::Help}};

}  // namespace

// A button that is not in the table gives an empty string.
std::string ButtonName(rt::Buttons button) {
  for (const auto& answer : Answers) {
    if (answer.button == button) return answer.name;
  }
  return {};
}

std::variant<std::vector<Step>, Error> Parse(std::string_view text) {
  std::vector<Step> steps;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // what some editors put first
  int number = 0;
  while (!text.empty() || number == 0) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and comments are counted too, so the number in an error is the one an editor
    // shows.
    ++number;
    // Accepts scripts with CRLF line ends; otherwise the carriage return would stick to the last
    // word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) return Error{number, "la linea tiene un caracter nulo"};
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
      if (text.empty()) break;
      continue;
    }
    std::vector<bool> quoted;
    const auto words = Words(line, quoted);
    if (!words) return Error{number, "una comilla queda abierta"};
    const auto& w = *words;
    // w[0] exists here: the line has a character that is neither blank nor the start of a comment,
    // so Words found at least one word.
    const auto verb = Verbs().find(w[0]);
    if (verb == Verbs().end()) return Error{number, "orden desconocida '" + w[0] + "'"};
    Step step;
    step.line = number;
    step.source = std::string(line.substr(first));
    step.verb = verb->second;
    // The count leaves out the verb itself: arguments(1, ...) wants two words in all. Extra words
    // are an error, not ignored.
    const auto arguments = [&](std::size_t count, const char* form) -> std::optional<Error> {
      if (w.size() != count + 1) return Error{number, "se espera: " + std::string(form)};
      return std::nullopt;
    };
    // Checks only the form of the name, a '?' and at least one character more; whether a window
    // has such a control is not known while parsing.
    const auto control = [&](const std::string& word) -> std::optional<Error> {
      if (word.size() < 2 || word[0] != '?') {
        return Error{number, "'" + word + "' no es el nombre de un control (empieza con '?')"};
      }
      return std::nullopt;
    };
    std::optional<Error> error;
    switch (step.verb) {
      case Verb::Window:
        error = arguments(1, "ventana \"nombre o titulo\"");
        if (!error) step.target = w[1];
        break;
      case Verb::Highlight:
      case Verb::Choose:
      case Verb::Expand:
      case Verb::Collapse:
        // The four-word form names a row by its procedure. The middle word must be bare: a quoted
        // "procedimiento" does not select this form, and four words then fail the count below.
        if (w.size() == 4 && !quoted[2] && w[2] == "procedimiento") {
          error = control(w[1]);
          if (!error && w[3].empty()) error = Error{number, "falta el procedimiento de la fila"};
          if (!error) {
            step.target = w[1];
            step.row = RecordRef{"PROCEDIMIENTO", w[3]};
          }
          break;
        }
        error = arguments(2, (w[0] + " ?Lista fila (numero, \"texto\" o procedimiento \"NOMBRE\")").c_str());
        if (!error) error = control(w[1]);
        if (!error) {
          step.target = w[1];
          // A bare 3 is the third row, a quoted "3" is the row with that text, and a bare word
          // that is not a number is text as well. Row 0 and negative rows are refused.
          const auto n = quoted[2] ? std::nullopt : Number(w[2]);
          if (n && *n < 1) {
            error = Error{number, "la fila " + w[2] + " no existe: las filas se cuentan desde 1"};
          } else if (n) {
            step.row = *n;
          } else {
            step.row = w[2];
          }
        }
        break;
      case Verb::Type:
        error = arguments(2, "escribir ?Control \"texto\"");
        if (!error) error = control(w[1]);
        if (!error) {
          step.target = w[1];
          step.text = w[2];
        }
        break;
      case Verb::Check:
        error = arguments(1, (w[0] + " ?Control").c_str());
        if (!error) error = control(w[1]);
        if (!error) {
          step.target = w[1];
          step.checked = w[0] == "marcar";
        }
        break;
      case Verb::Press:
        error = arguments(1, "pulsar ?Control");
        if (!error) error = control(w[1]);
        if (!error) step.target = w[1];
        break;
      case Verb::Key:
        error = arguments(1, "tecla Alt+F12");
        if (!error) {
          if (const auto key = rt::ParseKey(w[1])) {
            step.key = *key;
          } else {
            error = Error{number, "tecla desconocida '" + w[1] + "'"};
          }
        }
        break;
      case Verb::Resize:
        error = arguments(2, "tamano ancho alto");
        if (!error) {
          const auto width = Number(w[1]);
          const auto height = Number(w[2]);
          // The upper limit also keeps the conversion from long to int below within range.
          if (!width || !height || *width < 1 || *height < 1 || *width > 100000 || *height > 100000) {
            error = Error{number, "el ancho y el alto son numeros enteros positivos"};
          } else {
            step.width = static_cast<int>(*width);
            step.height = static_cast<int>(*height);
          }
        }
        break;
      case Verb::Close:
      case Verb::ShowMenu:
      case Verb::StartMenu:
        error = arguments(0, w[0].c_str());
        break;
      case Verb::Event: {
        // The first argument decides how many must follow: event 1024 carries a value, 99999
        // carries none. The code is therefore read before the count is checked.
        const auto code = w.size() >= 2 ? Number(w[1]) : std::nullopt;
        if (code && *code == HostRequestEvent) {
          error = arguments(2, "evento 1024 valor (el LONG de GLO:QVARIA)");
          const auto value = error ? std::nullopt : Number(w[2]);
          // The value must fit a signed 32-bit integer, though Number reads a long, which may be
          // wider.
          if (!error && (!value || *value < INT32_MIN || *value > INT32_MAX)) {
            error = Error{number, "el valor del evento 1024 es un numero entero de 32 bits"};
          }
          if (!error) step.value = value.value_or(0);
        } else if (code && *code == ShowMenuEvent) {
          error = arguments(1, "evento 99999");
        } else {
          error = Error{number, "se espera: evento 1024 valor, o evento 99999"};
        }
        if (!error) step.event = code.value_or(0);
        break;
      }
      case Verb::Request: {
        error = arguments(1, "peticion codigo (0 a 255)");
        const auto code = error ? std::nullopt : Number(w[1]);
        // The range is that of one byte, which is what Session::StartMenu narrows its request to.
        if (!error && (!code || *code < 0 || *code > 255)) {
          error = Error{number, "el codigo de peticion es un numero de 0 a 255"};
        }
        if (!error) step.value = code.value_or(0);
        break;
      }
      case Verb::Saved:
        error = arguments(1, "proceso \"NOMBRE\"");
        if (!error && w[1].size() > 25) error = Error{number, "el procedimiento guardado tiene hasta 25 caracteres"};
        if (!error) step.text = w[1];
        break;
      case Verb::Wait: {
        const char* form = "esperar ventana \"nombre o titulo\" | hilo numero | hilo \"PROCEDIMIENTO\" | libre [ms]";
        // The number of words before the optional limit: `esperar libre 500` has 2 and then the
        // limit, `esperar hilo 2 500` has 3 and then the limit. With a single word the size test
        // fails first, so w[1] is not read.
        const std::size_t given = w.size() >= 2 && w[1] == "libre" ? 2 : 3;
        if (w.size() < given || w.size() > given + 1 || (w[1] != "ventana" && w[1] != "hilo" && w[1] != "libre")) {
          error = Error{number, std::string("se espera: ") + form};
          break;
        }
        if (w.size() == given + 1) {
          const auto ms = Number(w[given]);
          if (!ms || *ms < 1 || *ms > 3600000) {
            error = Error{number, "la espera maxima va en milisegundos, de 1 a 3600000"};
            break;
          }
          step.boundMs = *ms;
        }
        if (w[1] == "libre") {
          step.wait = WaitFor::Uncovered;
        } else if (w[1] == "ventana") {
          step.wait = WaitFor::Window;
          step.target = w[2];
        } else {
          step.wait = WaitFor::ThreadEnd;
          // A bare number is a thread and anything else a procedure's name, so quotes allow a name
          // made of digits.
          const auto thread = quoted[2] ? std::nullopt : Number(w[2]);
          const bool digits = !quoted[2] && !w[2].empty() &&
                              w[2].find_first_not_of("0123456789") == std::string::npos;
          if (thread && *thread < 1) {
            error = Error{number, "los hilos se cuentan desde 1"};
          } else if (digits && !thread) {
            // A number too large for a thread would otherwise be taken for a procedure's name.
            error = Error{number, "el hilo " + w[2] + " no existe: el numero es demasiado grande"};
          } else if (thread) {
            step.thread = *thread;
          } else {
            step.target = w[2];
          }
        }
        break;
      }
      case Verb::Answer:
        error = arguments(1, "responder Si | No | Cancelar | Aceptar");
        if (!error) {
          for (const auto& answer : Answers) {
            if (rt::SameKey(answer.name, w[1])) step.answer = answer.button;
          }
          // None is not in the table, so it marks a word that matched no answer.
          if (step.answer == rt::Button::None) error = Error{number, "respuesta desconocida '" + w[1] + "'"};
        }
        break;
    }
    // The first error ends the parsing, and the steps gathered so far are dropped.
    if (error) return *error;
    steps.push_back(std::move(step));
    if (text.empty()) break;
  }
  return steps;
}

}  // namespace host::script
