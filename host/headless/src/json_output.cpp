/*
 * Turns what happens in a run into JSON objects and then into the text of one output line. Each
 * builder copies a snapshot, request or event into an Object with Spanish keys, and most put a
 * "tipo" word first so a reader can tell the lines apart. The builders leave the strings as they
 * came; Line masks secrets and serializes, so text must pass through it before it is written.
 * Numbered works after that, on finished text. Window lines can also be assembled by a caller from
 * separately serialized headers and controls, which relies on the shapes built here.
 */
#include "json_output.h"

#include "runtime/secrets.h"

namespace host::json {

// The words also appear in the script error that says a verb does not fit a control, so changing
// one changes both outputs.
const char* KindName(rt::ControlKind kind) {
  switch (kind) {
    case rt::ControlKind::Button: return "boton";
    case rt::ControlKind::List: return "lista";
    case rt::ControlKind::Sheet: return "hoja";
    case rt::ControlKind::Tab: return "pestana";
    case rt::ControlKind::Check: return "casilla";
    case rt::ControlKind::Entry: return "entrada";
    case rt::ControlKind::Prompt: return "rotulo";
    case rt::ControlKind::Text: return "texto";
  }
  // The switch has no default, so compilers that check enum switches can report a kind added
  // without a word; a value outside the list ends here.
  return "otro";
}

namespace {

const char* IconName(rt::Icon icon) {
  switch (icon) {
    case rt::Icon::None: return "ninguno";
    case rt::Icon::Information: return "informacion";
    case rt::Icon::Exclamation: return "exclamacion";
    case rt::Icon::Question: return "pregunta";
    case rt::Icon::Hand: return "alto";
  }
  // An unlisted value reads the same as None in the output.
  return "ninguno";
}

// The objects of a window line are built key by key: an initializer list copies every value
// through a reference wrapper first, which costs twice as much at every redraw.
Object Place(const rt::Rect& at) {
  Object out = Object::object();
  out["x"] = at.x;
  out["y"] = at.y;
  out["ancho"] = at.width;
  out["alto"] = at.height;
  return out;
}

Object FontOf(const rt::Font& font) {
  Object out = Object::object();
  out["nombre"] = font.face;
  out["puntos"] = font.points;
  out["peso"] = font.weight;
  out["cursiva"] = font.italic;
  out["subrayada"] = font.underline;
  return out;
}

Object SettingsOf(const rt::Settings& settings) {
  // Starting from an explicit object makes empty settings serialize as {} and not as null.
  Object out = Object::object();
  for (const auto& [key, value] : settings) out[std::to_string(key)] = value;
  return out;
}

// Tests one bit at a time, doubling up to Help, so names come out from lowest bit to highest and
// bits above Help are ignored. If Help is 4 or more, buttons 5 gives the names of 1 and 4. Settle
// reads this array back to list a box's buttons in its error, so the items must stay strings.
Object ButtonList(rt::Buttons buttons) {
  Object out = Object::array();
  for (rt::Buttons bit = 1; bit <= rt::Button::Help; bit <<= 1) {
    if ((buttons & bit) != 0) out.push_back(script::ButtonName(bit));
  }
  return out;
}

// Expects a single button: the value is named whole, not split into bits as in ButtonList.
Object ButtonOrNull(rt::Buttons button) {
  if (button == rt::Button::None) return nullptr;
  return script::ButtonName(button);
}

// WindowLine reuses a control's old text while ReadsTheSame finds its snapshots equal, so a field
// added here needs a comparison there too.
Object ControlOf(const rt::ControlSnapshot& control) {
  const auto& layout = control.layout;
  Object out = Object::object();
  out["numero"] = layout.no;
  out["nombre"] = layout.name;
  out["tipo"] = KindName(layout.kind);
  out["posicion"] = Place(layout.at);
  out["texto"] = control.text;
  out["valor"] = control.value;
  out["oculto"] = control.hidden;
  out["deshabilitado"] = control.disabled;
  // From here on a key is written only when it has something to say; a missing key means no
  // parent, no own font, no colour or an empty text.
  if (layout.parent != 0) out["padre"] = layout.parent;
  if (layout.font) out["fuente"] = FontOf(*layout.font);
  if (layout.background != rt::NoColour) out["fondo"] = layout.background;
  if (layout.textColour != rt::NoColour) out["colorTexto"] = layout.textColour;
  if (!layout.icon.empty()) out["icono"] = layout.icon;
  if (!layout.cursor.empty()) out["cursor"] = layout.cursor;
  if (!layout.picture.empty()) out["mascara"] = layout.picture;
  if (!layout.tip.empty()) out["ayuda"] = layout.tip;
  if (!layout.message.empty()) out["mensaje"] = layout.message;
  if (!control.settings.empty()) out["ajustes"] = SettingsOf(control.settings);
  // Only lists carry these keys. An empty list still writes "filas" as [], which sets it apart
  // from a control that cannot have rows.
  if (layout.kind == rt::ControlKind::List) {
    out["formato"] = layout.format;
    out["arbol"] = layout.tree;
    out["filaElegida"] = control.selectedRow;
    out["filaArriba"] = control.topRow;
    Object rows = Object::array();
    for (const auto& row : control.rows) {
      Object item = Object::object();
      item["texto"] = row.text;
      item["nivel"] = row.level;
      item["icono"] = row.icon;
      Object colours = Object::object();
      colours["texto"] = row.normalFg;
      colours["fondo"] = row.normalBg;
      colours["textoElegido"] = row.selectedFg;
      colours["fondoElegido"] = row.selectedBg;
      item["colores"] = std::move(colours);
      // These are the field and value pairs that RowOf searches when a script picks a row by
      // record.
      if (!row.record.empty()) {
        Object record = Object::object();
        for (const auto& [field, value] : row.record) record[field] = value;
        item["registro"] = std::move(record);
      }
      rows.push_back(std::move(item));
    }
    out["filas"] = std::move(rows);
  }
  return out;
}

// The kinds ("tipo": a line's, a control's) are words of the format, never data: masked, a
// password that is such a word would break the line's form and tell the password besides.
void Mask(Object& value) {
  if (value.is_string()) {
    value = rt::MaskSecretsInUtf8(value.get_ref<const std::string&>());
  } else if (value.is_object()) {
    // The binding refers to the stored item, so the recursion changes the tree in place. Keys,
    // numbers, booleans and nulls stay as they are.
    for (auto& [key, item] : value.items()) {
      if (key != "tipo") Mask(item);
    }
  } else if (value.is_array()) {
    for (auto& item : value) Mask(item);
  }
}

}  // namespace

Object Control(const rt::ControlSnapshot& control) { return ControlOf(control); }

// WindowLine joins the same shape from text, with "controles" last; a change to the layout must be
// made in both.
Object Window(const rt::WindowSnapshot& snapshot, int number) {
  auto out = WindowHeader(snapshot, number);
  Object controls = Object::array();
  for (const auto& control : snapshot.controls) controls.push_back(ControlOf(control));
  out["controles"] = std::move(controls);
  return out;
}

// WindowLine cuts the closing brace off this object's text and appends a comma and "controles", so
// it must never be empty nor hold that key itself.
Object WindowHeader(const rt::WindowSnapshot& snapshot, int number) {
  Object out = Object::object();
  out["tipo"] = "ventana";
  out["ventana"] = number;
  out["hilo"] = snapshot.thread;
  out["nombre"] = snapshot.name;
  out["titulo"] = snapshot.caption;
  out["oculta"] = snapshot.hidden;
  out["posicion"] = Place(snapshot.at);
  out["fuente"] = FontOf(snapshot.font);
  out["color"] = snapshot.colour;
  out["icono"] = snapshot.icon;
  out["foco"] = snapshot.focus;
  Object keys = Object::array();
  for (const auto key : snapshot.alerts) keys.push_back(rt::KeyName(key));
  out["teclas"] = std::move(keys);
  out["ajustes"] = SettingsOf(snapshot.settings);
  return out;
}

// The window is gone by now, so the caller passes what it remembered when it first wrote the
// window.
Object WindowClosed(int number, rt::ThreadNumber thread, const std::string& name) {
  return Object{{"tipo", "ventana-cerrada"}, {"ventana", number}, {"hilo", thread}, {"nombre", name}};
}

// No answer and an answer of None both give a null "respuesta".
Object Message(const rt::MessageRequest& request, std::optional<rt::Buttons> answer) {
  return Object{{"tipo", "mensaje"},
                {"hilo", request.thread},
                {"texto", request.text},
                {"titulo", request.caption},
                {"icono", IconName(request.icon)},
                {"botones", ButtonList(request.buttons)},
                {"predeterminado", ButtonOrNull(request.defaultButton)},
                {"respuesta", answer ? ButtonOrNull(*answer) : Object(nullptr)}};
}

Object Notification(const rt::Notification& notification) {
  return Object{{"tipo", "aviso"},
                {"codigo", notification.code},
                {"remitente", notification.sender},
                {"parametro", notification.parameter}};
}

Object ThreadStarted(rt::ThreadNumber thread, const std::string& procedure, const rt::ProcedureParams& params,
                     const std::string& caption) {
  Object list = Object::array();
  if (params.first) list.push_back(*params.first);
  // The second parameter is listed only after a first, so position 0 always holds the first; a
  // second alone gives [].
  if (params.first && params.second) list.push_back(*params.second);
  Object line{{"tipo", "hilo-iniciado"}, {"hilo", thread}, {"procedimiento", procedure}, {"parametros", list}};
  if (!caption.empty()) line["opcion"] = caption;
  return line;
}

Object ThreadEnded(rt::ThreadNumber thread, const std::string& procedure, const std::string& caption) {
  Object line{{"tipo", "hilo-terminado"}, {"hilo", thread}, {"procedimiento", procedure}};
  if (!caption.empty()) line["opcion"] = caption;
  return line;
}

Object Program(const std::string& program, const std::vector<std::string>& arguments) {
  return Object{{"tipo", "programa"}, {"programa", program}, {"argumentos", arguments}};
}

Object Security(const std::string& operation, const std::vector<std::string>& arguments, const std::string& answer,
                const std::string& reason) {
  return Object{{"tipo", "seguridad"},
                {"operacion", operation},
                {"argumentos", arguments},
                {"respuesta", answer},
                {"motivo", reason}};
}

Object Step(const script::Step& step) {
  return Object{{"tipo", "paso"}, {"linea", step.line}, {"orden", step.source}};
}

Object Log(const std::string& text) { return Object{{"tipo", "registro"}, {"texto", text}}; }

Object Fault(rt::ThreadNumber thread, const std::string& text) {
  return Object{{"tipo", "fallo"}, {"hilo", thread}, {"texto", text}};
}

Object MenuShown(rt::ThreadNumber endedThread) {
  return Object{{"tipo", "mostrar-menu"}, {"hiloTerminado", endedThread}};
}

Object Error(const std::string& text, int line) {
  // The double braces matter: with a single pair the library would build an array of two strings,
  // not an object.
  Object out{{"tipo", "error"}};
  // Zero means that no script line is to blame, and the key is left out.
  if (line > 0) out["linea"] = line;
  out["texto"] = text;
  return out;
}

Object MenuEnded(rt::ThreadNumber thread, const std::string& reason, std::optional<int> response) {
  // A response of 0 is written as 0 and stays distinct from null, which means there was none.
  return Object{{"tipo", "menu-terminado"},
                {"hilo", thread},
                {"motivo", reason},
                {"respuesta", response ? Object(*response) : Object(nullptr)}};
}

Object End(int code) { return Object{{"tipo", "fin"}, {"codigo", code}}; }

// Splices the number in after the opening brace without parsing: {"codigo":0} with 7 becomes
// {"n":7,"codigo":0}, and {} becomes {"n":7} with no stray comma. The text must be a serialized
// object; an empty string makes substr throw.
std::string Numbered(const std::string& line, long sequence) {
  return "{\"n\":" + std::to_string(sequence) + (line.size() > 2 ? "," : "") + line.substr(1);
}

// Secrets are masked in the string values, once: masking the serialized line would cut through
// numbers, keys and escapes whenever a password is short or looks like JSON.
std::string Line(const Object& object) { return Line(Object(object)); }

// Masks the argument itself, so a temporary from a builder costs no copy; the const overload
// passes a copy to keep its caller's object unmasked.
std::string Line(Object&& object) {
  Mask(object);
  // Indent -1 keeps the object on one line, and false leaves non-ASCII text as UTF-8. With
  // replace, invalid bytes become the replacement character; the default handler would throw and
  // lose the line.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host::json
