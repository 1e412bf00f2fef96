// The line language of the host's headless mode: one action per line, acting as the user on a
// window chosen by its name or caption and on its controls by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/keys.h"
#include "runtime/message.h"
#include "suite/menu_host.h"

namespace host::script {

// A row named by a field of its record ("elegir ?List1 procedimiento \"DUNF:BRWHEPA\""): the
// field as the row carries it ("PROCEDIMIENTO") and the value looked for.
struct RecordRef {
  std::string field;
  std::string value;
  friend bool operator==(const RecordRef&, const RecordRef&) = default;
};

// A row of a list: its number (1-based), the text it shows (compared without trailing blanks), or
// a field of its record.
using RowRef = std::variant<long, std::string, RecordRef>;

// What 'esperar' waits for.
enum class WaitFor {
  Window,     // esperar ventana "Definicion de Seguridad"   a window with that name or caption is open
  ThreadEnd,  // esperar hilo 3  /  esperar hilo "DUNF:BRWHEPA"   the thread has ended
  Uncovered,  // esperar libre                                  no newer window of its thread covers the chosen one
};

enum class Verb {
  Window,     // ventana "Sistema de Evaluacion"     the window that later lines act on
  Highlight,  // resaltar ?List1 3                    moves the highlight
  Choose,     // elegir ?List1 "Plan de Accion"       double click or Enter on a row
  Expand,     // expandir ?List1 2                    the node's expander
  Collapse,   // contraer ?List1 2
  Type,       // escribir ?loc:find "accion"          types into an entry and confirms
  Check,      // marcar ?LOC:EXACT  /  desmarcar ?LOC:EXACT
  Press,      // pulsar ?Button7
  Key,        // tecla Alt+F12
  Resize,     // tamano 232 372                       dialog units
  Close,      // cerrar                               the window's close box
  Answer,     // responder Si | No | Cancelar | Aceptar   the next message box
  ShowMenu,   // mostrar-menu                         what the frame's "Mostrar menu" does
  Event,      // evento 1024 5  /  evento 99999       posts a host event to the menu's thread
  Request,    // peticion 2                           GLOBALREQUEST of the menu's thread at its next start
  Saved,      // proceso "DUNF:SLCHEPA"               the saved procedure (WOX:PROCESO) at the next start
  StartMenu,  // abrir-menu                           starts the menu again after it ended
  Wait,       // esperar ventana "..." [ms]           waits for a condition, within a bound
};

struct Step {
  int line = 0;         // in the script, 1-based
  std::string source;   // the line as written
  Verb verb = Verb::Press;
  std::string target;   // a window's name or caption, or a control's name ("?List1")
  RowRef row = 0L;
  std::string text;     // typed text
  bool checked = true;
  rt::KeyCode key = rt::Key::None;
  int width = 0;
  int height = 0;
  rt::Buttons answer = rt::Button::None;
  long event = 0;       // evento: 1024 or 99999
  long value = 0;       // evento 1024: the GLO:QVARIA value; peticion: the request code
  WaitFor wait = WaitFor::Window;
  long thread = 0;      // esperar hilo N; 0 when the thread is named by its procedure
  long boundMs = 0;     // esperar: its own bound; 0: --bound
};

// The host events that 'evento' posts, agreed with the menu.
constexpr long HostRequestEvent = MenuHost::HostRequestEvent;
constexpr long ShowMenuEvent = MenuHost::ShowMenuEvent;

struct Error {
  int line = 0;
  std::string what;  // Spanish
};

// The steps of a whole script, or the first line that is wrong. Blank lines and lines whose first
// non-blank character is '#' are skipped, and so is a UTF-8 byte order mark before the first line;
// a NUL anywhere is refused.
std::variant<std::vector<Step>, Error> Parse(std::string_view text);

// The largest script read: a script of a few thousand lines never comes near it.
constexpr std::size_t MaxScript = 4u * 1024u * 1024u;

// A script names keys as the runtime does ("Alt+F12", "Ctrl+Shift+A", "Esc").
using rt::KeyName;
using rt::ParseKey;
// The Spanish name of one button ("Si", "No", "Cancelar", "Aceptar", ...).
std::string ButtonName(rt::Buttons button);

}  // namespace host::script
