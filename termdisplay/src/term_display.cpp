#include "termdisplay/term_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <ncurses.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "keys.h"
#include "terminal_type.h"
#include "runtime/layout.h"
#include "runtime/tree_rows.h"
#include "termdisplay/cells.h"

namespace termdisplay {
namespace {

// The descriptor that the resize signal writes to: the wake pipe of the display now running.
std::atomic<int> resizeSignalFd{-1};
// What the wake pipe carries.
constexpr char WakeByte = 'w';
constexpr char ResizeByte = 'r';

void OnResizeSignal(int) {
  const int saved = errno;
  const int fd = resizeSignalFd.load();
  if (fd >= 0) {
    const char byte = ResizeByte;
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

// A box's buttons, in the order they are drawn, with their texts.
struct ButtonText {
  rt::Buttons button;
  const char* text;  // "&" before the accelerator
};
constexpr ButtonText BoxButtons[] = {
    {rt::Button::Ok, "&Aceptar"},   {rt::Button::Yes, "&Si"},          {rt::Button::No, "&No"},
    {rt::Button::Abort, "A&nular"}, {rt::Button::Retry, "&Reintentar"}, {rt::Button::Ignore, "&Omitir"},
    {rt::Button::Cancel, "&Cancelar"}, {rt::Button::Help, "Ay&uda"},
};

const char* const ReleasedText = "el terminal ya no puede responder al mensaje";
const char* const QuitCaption = "Salir del Sistema de Evaluacion";
const char* const QuitText = "Hay procedimientos abiertos. Cerrarlos todos y salir?";

// The key bar: the frame's function keys and what they do.
struct BarKey {
  int number;
  const char* label;
};
constexpr BarKey BarKeys[] = {{1, "Ayuda"}, {2, "Menu"}, {3, "Buscar"}, {4, "Cerrar"}, {6, "Ventana"}, {10, "Salir"}};

// The F1 page.
const char* const KeysPage[] = {
    "Teclas del Sistema de Evaluacion",
    "",
    "F1          estas teclas (Esc las cierra)",
    "F2          el menu delante; lo vuelve a mostrar o a iniciar",
    "F3, /       al cuadro de busqueda; F3 en la lista busca otra vez",
    "F4, Alt+F4  cierra la ventana activa",
    "F6          la ventana siguiente (Mayus+F6 la anterior)",
    "F10, Ctrl+C sale del programa (pregunta si hay procedimientos)",
    "Alt+F11     la ayuda de seguridad del menu",
    "Alt+F12     la definicion de seguridad del menu",
    "Tab         el control siguiente (Mayus+Tab el anterior)",
    "Alt+letra   el boton o la casilla de la letra subrayada",
    "Intro       pulsa el boton; en la lista elige la fila",
    "Flechas     mueven por la lista; Derecha abre, Izquierda cierra",
    "RePag, AvPag, Inicio, Fin   por paginas, al principio, al final",
    "Esc         deshace lo escrito; cierra procedimientos y ayudas",
    "            (en el menu no hace nada)",
    "Ctrl+L      vuelve a dibujar la pantalla",
    "Ctrl+Z      suspende el programa; fg lo vuelve a traer",
    "",
    "Sin teclas de funcion (vt100): Esc y un digito, o Alt+digito,",
    "hacen de F1 a F10 (0 es F10).",
};

// The smallest terminal that the frame needs, whatever the window.
constexpr int MinColumns = 40;
constexpr int MinLines = 8;

struct Box {
  rt::MessageRequest request;
  std::promise<rt::Buttons> answer;
  bool done = false;  // under the display's lock
  std::vector<rt::Buttons> offered;
  std::size_t current = 0;
  std::function<void(rt::Buttons)> then;  // a box of the display's own: nobody waits on it
};

struct Pending {
  std::shared_ptr<const rt::WindowSnapshot> snapshot;
  bool closed = false;
};

// Where something drawn can be clicked.
struct Hit {
  enum class Kind { Control, Row, Expander, Tab, Window, BoxButton } kind = Kind::Control;
  int line = 0;
  int column = 0;
  int width = 0;
  int height = 1;
  rt::FieldNo field = 0;
  long row = 0;              // list rows: the 1-based row; windows: the id; box buttons: the button
  bool expanded = false;     // expanders
};

struct ListPlace {
  long top = 0;              // the first shown row drawn
  long seenTop = -1;         // the window's top row when it was last followed
  bool partial = false;      // rows lie beyond those drawn
};

struct WindowState {
  std::shared_ptr<const rt::WindowSnapshot> shot;
  rt::FieldNo focus = 0;            // the focus as the screen shows it
  rt::FieldNo seenFocus = -1;       // the window's own focus when it last changed
  std::map<rt::FieldNo, ListPlace> lists;
  std::map<rt::FieldNo, rt::FieldNo> currentTab;  // sheet: its tab on the screen
  rt::Size natural{};               // the size the window first asked for
  std::optional<rt::Size> sent;     // the size last sent to it
  std::optional<rt::Size> asked;    // the size last sent to it as a resize
  rt::FieldNo editing = 0;          // an entry being typed into
  std::wstring buffer;
  std::wstring original;            // the entry's text when the typing began
  std::size_t cursor = 0;
  std::map<rt::FieldNo, int> textTop;  // texts longer than their place: the first line shown
  std::map<rt::FieldNo, int> answered;  // lists' heights as the window's last resize left them
  bool resent = false;              // the size was sent again for lists that left that height
};

std::string Narrow(const std::wstring& wide) {
  std::string text;
  for (wchar_t c : wide) {
    const auto code = static_cast<char32_t>(c);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// A text in lines of at most `width` characters, broken at blanks where a word fits; a word
// longer than a line is cut.
std::vector<std::wstring> Wrapped(const std::string& text, int width) {
  std::vector<std::wstring> lines;
  if (width <= 0) return lines;
  const auto limit = static_cast<std::size_t>(width);
  for (const auto& paragraph : SplitLines(text)) {
    std::wstring rest = Wide(paragraph);
    while (!rest.empty() && rest.back() == L'\r') rest.pop_back();
    if (rest.empty()) {
      lines.emplace_back();
      continue;
    }
    while (!rest.empty()) {
      if (rest.size() <= limit) {
        lines.push_back(rest);
        break;
      }
      std::size_t cut = rest.rfind(L' ', limit);
      std::size_t next = cut;
      if (cut == std::wstring::npos || cut == 0) {
        cut = limit;
        next = limit;
      } else {
        next = cut + 1;
      }
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, next);
      while (!rest.empty() && rest.front() == L' ') rest.erase(0, 1);
    }
  }
  return lines;
}

}  // namespace

struct TermDisplay::Impl {
  std::thread::id thread = std::this_thread::get_id();
  SCREEN* screen = nullptr;
  FILE* inFile = nullptr;
  FILE* outFile = nullptr;
  int inFd = -1;
  int outFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction savedResize{};
  bool ended = false;        // written under the lock, on the display's thread
  bool answering = true;     // under the lock: boxes can still be answered
  bool inputLost = false;    // the terminal hung up

  mutable std::mutex mutex;
  std::map<rt::WindowId, Pending> pending;
  std::vector<std::shared_ptr<Box>> boxes;  // asked and not answered, in order
  bool woken = false;

  // The display's thread only.
  Hooks hooks;
  std::string status;
  std::string notice;  // the display's own word on the last key, until the next
  std::map<rt::WindowId, WindowState> windows;
  std::vector<rt::WindowId> order;
  rt::WindowId active = 0;
  std::vector<Hit> hits;
  int colours = 0;
  std::map<std::pair<int, int>, short> pairs;
  short nextPair = 1;
  std::vector<rt::WindowId> recent;  // the windows in the order they were last made active

  bool OnThread() const { return std::this_thread::get_id() == thread; }

  void WakeUp() {
    const char byte = WakeByte;
    (void)!::write(wakeWrite, &byte, 1);
  }

  // --- colours

  short Pair(int foreground, int background) {
    if (colours < 8 || (foreground < 0 && background < 0)) return 0;
    const auto key = std::make_pair(foreground, background);
    if (auto found = pairs.find(key); found != pairs.end()) return found->second;
    const int most = std::min(COLOR_PAIRS, 32767);
    if (nextPair >= most) return 0;
    const short pair = nextPair++;
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs.emplace(key, pair);
    return pair;
  }

  // A row's colours on this terminal; the terminal's own when both would come out the same.
  short RowPair(rt::Colour foreground, rt::Colour background) {
    const int fg = NearestColour(foreground, colours);
    const int bg = NearestColour(background, colours);
    if (fg >= 0 && fg == bg) return 0;
    return Pair(fg, bg);
  }

  // --- windows

  WindowState* Find(rt::WindowId id) {
    auto found = windows.find(id);
    return found == windows.end() ? nullptr : &found->second;
  }

  bool Visible(rt::WindowId id) const {
    auto found = windows.find(id);
    return found != windows.end() && found->second.shot && !found->second.shot->hidden;
  }

  void Activate(rt::WindowId id) {
    if (!Visible(id)) return;
    if (active != id) EndEditing(true);
    active = id;
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.push_back(id);
  }

  // Another window when the active one has left the screen: the one active before it.
  void ActivateNext() {
    if (Visible(active)) return;
    active = 0;
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
      if (Visible(*it)) {
        active = *it;
        return;
      }
    }
    for (auto id : order) {
      if (Visible(id)) {
        Activate(id);
        return;
      }
    }
  }

  void Take(std::map<rt::WindowId, Pending>& work) {
    for (auto& [id, item] : work) {
      if (item.closed) {
        windows.erase(id);
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
        continue;
      }
      auto [found, fresh] = windows.try_emplace(id);
      WindowState& state = found->second;
      const bool wasVisible = state.shot && !state.shot->hidden;
      if (state.shot && item.snapshot->version <= state.shot->version) continue;
      if (fresh) {
        order.push_back(id);
        state.natural = {item.snapshot->at.width, item.snapshot->at.height};
      }
      state.shot = std::move(item.snapshot);
      if (state.shot->focus != state.seenFocus) {
        state.seenFocus = state.shot->focus;
        if (state.editing != 0 && state.editing != state.shot->focus) EndEditing(state, true);
        state.focus = state.shot->focus;
      }
      // A window that comes up with nothing focused gives the focus to its first control that
      // takes it, as a desktop window does.
      if (fresh && Focused(state) == nullptr) {
        for (const auto& control : state.shot->controls) {
          if (!CanFocus(state, control)) continue;
          state.focus = control.layout.no;
          rt::Input::Focus(id, control.layout.no);
          break;
        }
      }
      // A window that comes (back) to the screen is the one shown.
      if (!state.shot->hidden && !wasVisible) Activate(id);
    }
    ActivateNext();
  }

  void Flush() {
    std::map<rt::WindowId, Pending> work;
    {
      std::lock_guard lock(mutex);
      work.swap(pending);
    }
    if (!work.empty()) Take(work);
  }

  // --- controls

  // Whether a control shows: itself, the sheets and tabs that hold it, and the tab on the screen.
  bool Shows(const WindowState& state, const rt::ControlSnapshot& control, bool* disabled = nullptr) const {
    bool hidden = control.hidden;
    bool off = control.disabled;
    rt::FieldNo parent = control.layout.parent;
    for (int depth = 0; parent != 0 && depth < rt::MaxHolderDepth; ++depth) {
      const auto* holder = state.shot->Control(parent);
      if (holder == nullptr) break;
      hidden = hidden || holder->hidden;
      off = off || holder->disabled;
      if (holder->layout.kind == rt::ControlKind::Tab && CurrentTab(state, holder->layout.parent) != parent) {
        hidden = true;
      }
      parent = holder->layout.parent;
    }
    if (disabled != nullptr) *disabled = off;
    return !hidden;
  }

  // The tab of a sheet that the screen shows: the one chosen, else the first that shows.
  rt::FieldNo CurrentTab(const WindowState& state, rt::FieldNo sheet) const {
    if (auto chosen = state.currentTab.find(sheet); chosen != state.currentTab.end()) {
      const auto* tab = state.shot->Control(chosen->second);
      if (tab != nullptr && !tab->hidden) return chosen->second;
    }
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind == rt::ControlKind::Tab && control.layout.parent == sheet && !control.hidden) {
        return control.layout.no;
      }
    }
    return 0;
  }

  static bool Focusable(rt::ControlKind kind) {
    return kind == rt::ControlKind::Button || kind == rt::ControlKind::Check || kind == rt::ControlKind::Entry ||
           kind == rt::ControlKind::List;
  }

  bool CanFocus(const WindowState& state, const rt::ControlSnapshot& control) const {
    bool disabled = false;
    return Focusable(control.layout.kind) && Shows(state, control, &disabled) && !disabled;
  }

  const rt::ControlSnapshot* Focused(const WindowState& state) const {
    const auto* control = state.shot->Control(state.focus);
    return control != nullptr && CanFocus(state, *control) ? control : nullptr;
  }

  void SetFocus(WindowState& state, rt::FieldNo field) {
    if (state.focus == field) return;
    EndEditing(state, true);
    state.focus = field;
    rt::Input::Focus(state.shot->id, field);
  }

  void MoveFocus(WindowState& state, bool forward) {
    const auto& controls = state.shot->controls;
    const auto count = static_cast<long>(controls.size());
    if (count == 0) return;
    long at = -1;
    for (long i = 0; i < count; ++i) {
      if (controls[static_cast<std::size_t>(i)].layout.no == state.focus) at = i;
    }
    for (long step = 1; step <= count; ++step) {
      long index = forward ? at + step : at - step;
      index = ((index % count) + count) % count;
      const auto& control = controls[static_cast<std::size_t>(index)];
      if (CanFocus(state, control)) {
        SetFocus(state, control.layout.no);
        return;
      }
    }
  }

  // --- entries

  // The typed text goes to the window only when it differs from the text the typing began with,
  // unless `always` (Enter, which confirms the text as it stands).
  void EndEditing(WindowState& state, bool send, bool always = false) {
    if (state.editing == 0) return;
    const rt::FieldNo field = state.editing;
    state.editing = 0;
    if (send && (always || state.buffer != state.original)) rt::Input::Type(state.shot->id, field, Narrow(state.buffer));
    state.buffer.clear();
    state.original.clear();
  }
  void EndEditing(bool send) {
    if (auto* state = Find(active)) EndEditing(*state, send);
  }

  void StartEditing(WindowState& state, const rt::ControlSnapshot& entry) {
    if (state.editing == entry.layout.no) return;
    state.editing = entry.layout.no;
    state.buffer = entry.layout.secret ? std::wstring() : Wide(entry.value);
    state.original = state.buffer;
    state.cursor = state.buffer.size();
  }

  // A key on an entry; true when the entry took it.
  bool EntryKey(WindowState& state, const rt::ControlSnapshot& entry, std::optional<rt::KeyCode> key, wchar_t typed) {
    const bool printable = typed >= 0x20 && typed != 0x7F && !(key && (*key & (rt::Key::Alt | rt::Key::Ctrl)));
    if (printable) {
      StartEditing(state, entry);
      const int most = rt::PictureLength(entry.layout.picture);
      if (most == 0 || static_cast<int>(state.buffer.size()) < most) {
        state.buffer.insert(state.cursor, 1, typed);
        ++state.cursor;
      }
      return true;
    }
    if (!key) return false;
    switch (*key) {
      case rt::Key::Enter:
        if (state.editing == entry.layout.no) {
          EndEditing(state, true, true);
        } else if (!entry.layout.secret) {
          // A secret's value never reaches the screen: sent again it would be sent empty.
          rt::Input::Type(state.shot->id, entry.layout.no, entry.value);
        }
        return true;
      case Keys::Backspace:
        StartEditing(state, entry);
        if (state.cursor > 0) state.buffer.erase(--state.cursor, 1);
        return true;
      case rt::Key::Delete:
        StartEditing(state, entry);
        if (state.cursor < state.buffer.size()) state.buffer.erase(state.cursor, 1);
        return true;
      case rt::Key::Left:
      case rt::Key::Right:
      case rt::Key::Home:
      case rt::Key::End:
        // Moving the cursor is not an edit: only a text that differs is sent.
        StartEditing(state, entry);
        if (*key == rt::Key::Left && state.cursor > 0) --state.cursor;
        if (*key == rt::Key::Right && state.cursor < state.buffer.size()) ++state.cursor;
        if (*key == rt::Key::Home) state.cursor = 0;
        if (*key == rt::Key::End) state.cursor = state.buffer.size();
        return true;
      case rt::Key::Esc:
        // Esc undoes what was typed, and does nothing else.
        if (state.editing != entry.layout.no) return false;
        EndEditing(state, false);
        return true;
      case rt::Key::Ctrl | 'U':
        StartEditing(state, entry);
        state.buffer.clear();
        state.cursor = 0;
        return true;
      default:
        return false;
    }
  }

  // --- the frame's keys

  // The menu: the first window of the menu's thread that is still there.
  bool IsMenu(rt::WindowId id) const {
    if (!hooks.menuThread) return false;
    const rt::ThreadNumber thread = hooks.menuThread();
    if (thread == 0) return false;
    for (auto other : order) {
      auto found = windows.find(other);
      if (found == windows.end() || !found->second.shot || found->second.shot->thread != thread) continue;
      return other == id;
    }
    return false;
  }

  // F2: the menu to the front, or the host shows it again or starts it.
  void ShowMenu() {
    for (auto id : order) {
      if (!IsMenu(id)) continue;
      if (!Visible(id)) break;
      if (active == id) {
        notice = "El menu ya esta delante.";
      } else {
        Activate(id);
        notice = "El menu esta delante.";
      }
      return;
    }
    if (hooks.showMenu) hooks.showMenu();
  }

  void AskQuit(std::function<void(bool)> answer) {
    auto box = std::make_shared<Box>();
    box->request.caption = QuitCaption;
    box->request.text = QuitText;
    box->request.buttons = rt::Button::Yes | rt::Button::No;
    box->request.defaultButton = rt::Button::No;
    box->offered = {rt::Button::Yes, rt::Button::No};
    box->current = 1;
    box->then = [answer = std::move(answer)](rt::Buttons button) { answer(button == rt::Button::Yes); };
    std::lock_guard lock(mutex);
    if (ended || !answering) return;
    boxes.push_back(std::move(box));
  }

  // F10, Ctrl+C: the end of the run; with procedures open, once the user says so.
  void Quit() {
    if (hooks.proceduresOpen && hooks.proceduresOpen()) {
      AskQuit([this](bool yes) {
        if (yes) {
          if (hooks.quit) hooks.quit();
        } else {
          notice = "Los procedimientos siguen abiertos.";
        }
      });
      return;
    }
    if (hooks.quit) hooks.quit();
  }

  // The search box of a window: its first entry that takes the focus and holds no secret.
  const rt::ControlSnapshot* SearchBox(const WindowState& state) const {
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind == rt::ControlKind::Entry && !control.layout.secret && CanFocus(state, control)) {
        return &control;
      }
    }
    return nullptr;
  }

  // F3 and "/": to the search box; F3 on a list searches again for the text in it.
  void SearchKey(WindowState& state, bool again) {
    const auto* box = SearchBox(state);
    if (box == nullptr) return;
    const auto* focused = Focused(state);
    if (again && focused != nullptr && focused->layout.kind == rt::ControlKind::List && !box->value.empty()) {
      rt::Input::Type(state.shot->id, box->layout.no, box->value);
      return;
    }
    SetFocus(state, box->layout.no);
  }

  void Suspend() {
    // Without a shell's job control (the program in the group of whoever started it) nobody could
    // bring it back.
    if (::getpgrp() == ::getpgid(::getppid()) || ::tcgetpgrp(inFd) != ::getpgrp()) {
      notice = "Ctrl+Z no puede suspender el programa: no hay control de trabajos.";
      return;
    }
    EndEditing(true);
    def_prog_mode();
    endwin();
    std::fflush(outFile);
    // The whole job stops, as Ctrl+Z stops it at a shell; the screen comes back on "fg".
    ::kill(0, SIGTSTP);
    reset_prog_mode();
    clearok(curscr, TRUE);
  }

  // --- the keys page (F1)

  bool pageOpen = false;
  int pageTop = 0;

  int PageLines() const { return std::max(1, LINES - 3); }

  // The keys page as it shows at this width: lines broken at words, a key's text broken under
  // itself.
  std::vector<std::wstring> PageText() const {
    constexpr std::size_t KeyColumn = 12;
    std::vector<std::wstring> lines;
    for (const char* line : KeysPage) {
      const std::string text = line;
      if (text.size() > KeyColumn && text[KeyColumn - 1] == ' ' && COLS > static_cast<int>(KeyColumn) + 10) {
        const std::wstring key = Wide(text.substr(0, KeyColumn));
        const auto rest = Wrapped(text.substr(KeyColumn), COLS - static_cast<int>(KeyColumn));
        for (std::size_t i = 0; i < rest.size(); ++i) {
          lines.push_back((i == 0 ? key : std::wstring(KeyColumn, L' ')) + rest[i]);
        }
      } else {
        for (auto& piece : Wrapped(text, COLS)) lines.push_back(piece);
      }
    }
    return lines;
  }

  void PageKey(std::optional<rt::KeyCode> key) {
    if (!key) return;
    const int most = std::max(0, static_cast<int>(PageText().size()) - PageLines());
    switch (*key) {
      case rt::Key::Esc:
      case Keys::F1:
      case Keys::F10:
      case rt::Key::Enter:
      case 'Q':
        pageOpen = false;
        return;
      case rt::Key::Down: pageTop = std::min(most, pageTop + 1); return;
      case rt::Key::Up: pageTop = std::max(0, pageTop - 1); return;
      case rt::Key::PageDown:
      case rt::Key::Space: pageTop = std::min(most, pageTop + PageLines()); return;
      case rt::Key::PageUp: pageTop = std::max(0, pageTop - PageLines()); return;
      case rt::Key::Home: pageTop = 0; return;
      case rt::Key::End: pageTop = most; return;
      case rt::Key::Ctrl | 'L': clearok(curscr, TRUE); return;
      default: return;
    }
  }

  void DrawPage() {
    const int lines = PageLines();
    const auto text = PageText();
    const int count = static_cast<int>(text.size());
    pageTop = std::clamp(pageTop, 0, std::max(0, count - lines));
    for (int i = 0; i < lines && pageTop + i < count; ++i) {
      Put(1 + i, 0, text[static_cast<std::size_t>(pageTop + i)], COLS, pageTop + i == 0 ? A_BOLD : A_NORMAL);
    }
    if (pageTop > 0) Put(1, COLS - 1, L"^", 1, A_BOLD | A_REVERSE);
    if (pageTop + lines < count) Put(lines, COLS - 1, L"v", 1, A_BOLD | A_REVERSE);
  }

  // --- keys

  // When an Esc that did nothing came: a digit typed within a second after it is a function key,
  // as when Esc and the digit come together.
  std::optional<std::chrono::steady_clock::time_point> idleEscape;

  void HandleKey(std::optional<rt::KeyCode> key, wchar_t typed) {
    notice.clear();
    if (idleEscape) {
      const bool soon = std::chrono::steady_clock::now() - *idleEscape < std::chrono::seconds(1);
      idleEscape.reset();
      if (soon && TopBox() == nullptr) {
        if (const auto function = FunctionKeyOfDigit(typed)) {
          HandleKey(*function, 0);
          return;
        }
      }
    }
    if (BoxKey(key, typed)) return;
    if (pageOpen) {
      PageKey(key);
      return;
    }
    if (key) {
      switch (*key) {
        case Keys::F1:
          EndEditing(true);
          pageOpen = true;
          pageTop = 0;
          return;
        case Keys::F2:
          EndEditing(true);
          ShowMenu();
          return;
        case Keys::F6:
        case rt::Key::Shift | Keys::F6:
          CycleWindows(*key == Keys::F6);
          return;
        case Keys::F10:
        case rt::Key::Ctrl | 'C':
          EndEditing(true);
          Quit();
          return;
        case Keys::F4:
        case rt::Key::Alt | Keys::F4:
          EndEditing(true);
          if (active != 0) rt::Input::Close(active);
          return;
        case rt::Key::Ctrl | 'L':
          clearok(curscr, TRUE);
          return;
        case rt::Key::Ctrl | 'Z':
          Suspend();
          return;
        default:
          break;
      }
    }
    WindowState* state = Find(active);
    if (state == nullptr || !state->shot) return;
    if (TooSmall(*state)) return;
    const rt::WindowSnapshot& shot = *state->shot;
    const rt::ControlSnapshot* focused = Focused(*state);

    if (focused != nullptr && focused->layout.kind == rt::ControlKind::Entry) {
      const bool alerted = key && *key != rt::Key::Esc &&
                           std::find(shot.alerts.begin(), shot.alerts.end(), *key) != shot.alerts.end();
      if (!alerted && EntryKey(*state, *focused, key, typed)) return;
    }
    if (key && *key == Keys::F3) {
      EndEditing(*state, true);
      SearchKey(*state, true);
      return;
    }
    if (typed == L'/' && (focused == nullptr || focused->layout.kind != rt::ControlKind::Entry)) {
      SearchKey(*state, false);
      return;
    }
    if (!key) return;
    if (*key == rt::Key::Esc) {
      // Esc closes a procedure's, a help's or a definition's window; on the menu it does nothing
      // but say how the run ends.
      if (IsMenu(shot.id)) {
        notice = "Esc no cierra el menu: F10 sale del programa.";
        idleEscape = std::chrono::steady_clock::now();
      } else if (std::find(shot.alerts.begin(), shot.alerts.end(), *key) != shot.alerts.end()) {
        rt::Input::Key(shot.id, *key);
      } else {
        rt::Input::Close(shot.id);
      }
      return;
    }
    if (std::find(shot.alerts.begin(), shot.alerts.end(), *key) != shot.alerts.end()) {
      EndEditing(*state, true);
      if (focused != nullptr && focused->layout.kind == rt::ControlKind::List) {
        rt::Input::KeyOn(shot.id, focused->layout.no, *key);
      } else {
        rt::Input::Key(shot.id, *key);
      }
      return;
    }
    if ((*key & rt::Key::Alt) != 0 && (*key & ~rt::Key::Alt) < 0x80 && AcceleratorKey(*state, *key & 0x7F)) return;
    if (*key == rt::Key::Tab || *key == (rt::Key::Shift | rt::Key::Tab)) {
      MoveFocus(*state, *key == rt::Key::Tab);
      return;
    }
    if (focused == nullptr || focused->layout.kind != rt::ControlKind::List) {
      if (ScrollText(*state, *key)) return;
    }
    if (focused == nullptr) return;
    const rt::FieldNo field = focused->layout.no;
    switch (focused->layout.kind) {
      case rt::ControlKind::Button:
        if (*key == rt::Key::Enter || *key == rt::Key::Space) rt::Input::Press(shot.id, field);
        break;
      case rt::ControlKind::Check:
        if (*key == rt::Key::Space) rt::Input::Check(shot.id, field, focused->value != "1");
        break;
      case rt::ControlKind::List:
        // The window decides what a key means on its list.
        if ((*key & (rt::Key::Alt | rt::Key::Ctrl)) == 0 && *key != rt::Key::Esc) rt::Input::KeyOn(shot.id, field, *key);
        break;
      default:
        break;
    }
  }

  // A text's lines in its place: broken at words, one column narrower when they do not all fit,
  // for the marks that say so.
  static std::vector<std::wstring> TextLines(const std::string& text, int width, int height) {
    auto lines = Wrapped(text, width);
    if (static_cast<int>(lines.size()) > height && width > 1) lines = Wrapped(text, width - 1);
    return lines;
  }

  // Up, Down, PageUp, PageDown on a window whose text is longer than its place scroll the text.
  bool ScrollText(WindowState& state, rt::KeyCode key) {
    if (key != rt::Key::Up && key != rt::Key::Down && key != rt::Key::PageUp && key != rt::Key::PageDown) return false;
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind != rt::ControlKind::Text || !Shows(state, control)) continue;
      const Cells cells = CellsOf(control.layout.at);
      if (cells.width == rt::DefaultSize || cells.height == rt::DefaultSize) continue;
      const int count = static_cast<int>(TextLines(control.text, cells.width, cells.height).size());
      const int most = std::max(0, count - cells.height);
      if (most == 0) continue;
      int& top = state.textTop[control.layout.no];
      const int page = std::max(1, cells.height);
      if (key == rt::Key::Down) top = std::min(most, top + 1);
      if (key == rt::Key::Up) top = std::max(0, top - 1);
      if (key == rt::Key::PageDown) top = std::min(most, top + page);
      if (key == rt::Key::PageUp) top = std::max(0, top - page);
      return true;
    }
    return false;
  }

  bool AcceleratorKey(WindowState& state, rt::KeyCode letter) {
    const auto& controls = state.shot->controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const auto& control = controls[i];
      bool disabled = false;
      if (!Shows(state, control, &disabled) || disabled) continue;
      if (Accelerator(control.text) != static_cast<char>(letter)) continue;
      switch (control.layout.kind) {
        case rt::ControlKind::Button:
          EndEditing(state, true);
          rt::Input::Press(state.shot->id, control.layout.no);
          return true;
        case rt::ControlKind::Check:
          EndEditing(state, true);
          rt::Input::Check(state.shot->id, control.layout.no, control.value != "1");
          return true;
        case rt::ControlKind::Prompt:
          for (std::size_t next = i + 1; next < controls.size(); ++next) {
            if (CanFocus(state, controls[next])) {
              SetFocus(state, controls[next].layout.no);
              return true;
            }
          }
          return true;
        case rt::ControlKind::Tab:
          state.currentTab[control.layout.parent] = control.layout.no;
          return true;
        default:
          break;
      }
    }
    return false;
  }

  void CycleWindows(bool forward) {
    std::vector<rt::WindowId> shown;
    for (auto id : order) {
      if (Visible(id)) shown.push_back(id);
    }
    if (shown.empty()) return;
    auto at = std::find(shown.begin(), shown.end(), active);
    long index = at == shown.end() ? 0 : at - shown.begin();
    const long count = static_cast<long>(shown.size());
    index = (((forward ? index + 1 : index - 1) % count) + count) % count;
    Activate(shown[static_cast<std::size_t>(index)]);
  }

  // --- message boxes

  std::shared_ptr<Box> TopBox() const {
    std::lock_guard lock(mutex);
    return boxes.empty() ? nullptr : boxes.back();
  }

  void Settle(const std::shared_ptr<Box>& box, std::optional<rt::Buttons> answer) {
    {
      std::lock_guard lock(mutex);
      if (box->done) return;
      box->done = true;
      boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
    }
    if (box->then) {
      if (answer) box->then(*answer);
      return;
    }
    if (answer) {
      box->answer.set_value(*answer);
    } else {
      box->answer.set_exception(std::make_exception_ptr(rt::NoAnswer(ReleasedText)));
    }
  }

  // A box closed without a button answers as Cancel, No or Ok would, the first it offers.
  static rt::Buttons Dismissed(const Box& box) {
    for (rt::Buttons fallback : {rt::Button::Cancel, rt::Button::No, rt::Button::Ok}) {
      if (std::find(box.offered.begin(), box.offered.end(), fallback) != box.offered.end()) return fallback;
    }
    return box.offered.front();
  }

  bool BoxKey(std::optional<rt::KeyCode> key, wchar_t typed) {
    const auto box = TopBox();
    if (!box) return false;
    if (!key) return true;
    const auto count = box->offered.size();
    const rt::KeyCode plain = *key & ~rt::Key::Alt;
    switch (*key) {
      case rt::Key::Left:
      case rt::Key::Shift | rt::Key::Tab:
        box->current = (box->current + count - 1) % count;
        return true;
      case rt::Key::Right:
      case rt::Key::Tab:
        box->current = (box->current + 1) % count;
        return true;
      case rt::Key::Enter:
      case rt::Key::Space:
        Settle(box, box->offered[box->current]);
        return true;
      case rt::Key::Esc:
        Settle(box, Dismissed(*box));
        return true;
      default:
        break;
    }
    (void)typed;
    if ((*key & (rt::Key::Ctrl | rt::Key::Shift)) == 0 && plain < 0x80) {
      for (const auto& button : BoxButtons) {
        if (std::find(box->offered.begin(), box->offered.end(), button.button) == box->offered.end()) continue;
        if (Accelerator(button.text) == static_cast<char>(plain)) {
          Settle(box, button.button);
          return true;
        }
      }
    }
    return true;  // a box takes every key while it is up
  }

  // --- mouse

  void Mouse() {
    MEVENT event{};
    if (getmouse(&event) != OK) return;
    const bool wheelUp = (event.bstate & BUTTON4_PRESSED) != 0;
#if defined(BUTTON5_PRESSED)
    const bool wheelDown = (event.bstate & BUTTON5_PRESSED) != 0;
#else
    const bool wheelDown = false;
#endif
    const bool twice = (event.bstate & BUTTON1_DOUBLE_CLICKED) != 0;
    const bool click = (event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON1_RELEASED)) != 0;
    if (!wheelUp && !wheelDown && !twice && !click) return;
    const Hit* hit = nullptr;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (event.y >= it->line && event.y < it->line + it->height && event.x >= it->column &&
          event.x < it->column + it->width) {
        hit = &*it;
        break;
      }
    }
    const auto box = TopBox();
    if (box) {
      if (hit != nullptr && hit->kind == Hit::Kind::BoxButton && (click || twice) &&
          (event.bstate & BUTTON1_PRESSED) == 0) {
        Settle(box, static_cast<rt::Buttons>(hit->row));
      }
      return;
    }
    if (hit == nullptr) return;
    // A press is followed by its release: act once, on the click or the release.
    if ((event.bstate & BUTTON1_PRESSED) != 0 && !wheelUp && !wheelDown) return;
    if (hit->kind == Hit::Kind::Window) {
      Activate(static_cast<rt::WindowId>(hit->row));
      return;
    }
    WindowState* state = Find(active);
    if (state == nullptr) return;
    const rt::WindowId id = state->shot->id;
    const auto* control = state->shot->Control(hit->field);
    if (control == nullptr) return;
    if (wheelUp || wheelDown) {
      if (control->layout.kind == rt::ControlKind::List) {
        auto& place = state->lists[hit->field];
        place.top = std::max(0L, place.top + (wheelUp ? -3 : 3));
      }
      return;
    }
    switch (hit->kind) {
      case Hit::Kind::Tab:
        state->currentTab[control->layout.parent] = hit->field;
        return;
      case Hit::Kind::Expander:
        if (hit->expanded) {
          rt::Input::CollapseNode(id, hit->field, hit->row);
        } else {
          rt::Input::ExpandNode(id, hit->field, hit->row);
        }
        return;
      case Hit::Kind::Row:
        if (state->focus != hit->field) SetFocus(*state, hit->field);
        if (twice) {
          rt::Input::Choose(id, hit->field, hit->row);
        } else {
          rt::Input::Highlight(id, hit->field, hit->row);
        }
        return;
      default:
        break;
    }
    if (twice) return;
    switch (control->layout.kind) {
      case rt::ControlKind::Button:
        EndEditing(*state, true);
        rt::Input::Press(id, hit->field);
        break;
      case rt::ControlKind::Check:
        EndEditing(*state, true);
        rt::Input::Check(id, hit->field, control->value != "1");
        break;
      case rt::ControlKind::Entry:
      case rt::ControlKind::List:
        SetFocus(*state, hit->field);
        break;
      default:
        break;
    }
  }

  // --- drawing

  void Put(int line, int column, const std::wstring& text, int width, attr_t attributes = A_NORMAL, short pair = 0) {
    if (line < 0 || line >= LINES || width <= 0) return;
    if (column < 0) return;
    width = std::min(width, COLS - column);
    if (width <= 0) return;
    std::wstring shown = text.substr(0, static_cast<std::size_t>(width));
    attr_set(attributes, pair, nullptr);
    mvaddnwstr(line, column, shown.c_str(), static_cast<int>(shown.size()));
    attr_set(A_NORMAL, 0, nullptr);
  }
  void Fill(int line, int column, int width, attr_t attributes = A_NORMAL, short pair = 0) {
    if (width > 0) Put(line, column, std::wstring(static_cast<std::size_t>(width), L' '), width, attributes, pair);
  }

  // A text with its accelerator underlined.
  void PutLabel(int line, int column, const std::string& text, int width, attr_t attributes) {
    Put(line, column, Wide(Shown(text)), width, attributes);
    const int accelerator = AcceleratorColumn(text);
    if (accelerator >= 0 && accelerator < width && column + accelerator < COLS && line >= 0 && line < LINES) {
      mvchgat(line, column + accelerator, 1, attributes | A_UNDERLINE, 0, nullptr);
    }
  }

  // The window line: every window on the screen by number and caption, the active one marked
  // with "*" and standing out of the bar, and how many there are. When the line is short the
  // other windows' captions shorten first, down to their numbers, then the active one's.
  void DrawWindowLine() {
    Fill(0, 0, COLS, A_REVERSE);
    std::vector<rt::WindowId> shown;
    for (auto id : order) {
      if (Visible(id)) shown.push_back(id);
    }
    const int count = static_cast<int>(shown.size());
    int activeNumber = 0;
    for (int i = 0; i < count; ++i) {
      if (shown[static_cast<std::size_t>(i)] == active) activeNumber = i + 1;
    }
    std::wstring tally = L" " + std::to_wstring(activeNumber) + L"/" + std::to_wstring(count) + L" ";
    const std::wstring longTally =
        L" Ventana " + std::to_wstring(activeNumber) + L" de " + std::to_wstring(count) + L" ";
    std::vector<std::wstring> captions;
    for (auto id : shown) captions.push_back(Wide(windows[id].shot->caption));
    // The width of the labels when the other windows keep `keep` characters of their captions and
    // the active one `activeKeep`.
    const auto width = [&](std::size_t keep, std::size_t activeKeep) {
      int total = 0;
      for (int i = 0; i < count; ++i) {
        const auto& caption = captions[static_cast<std::size_t>(i)];
        const bool isActive = shown[static_cast<std::size_t>(i)] == active;
        const std::size_t kept = std::min(caption.size(), isActive ? activeKeep : keep);
        total += 2 + static_cast<int>(std::to_wstring(i + 1).size()) + (kept > 0 ? 1 + static_cast<int>(kept) : 0);
      }
      return total;
    };
    std::size_t longest = 0;
    for (const auto& caption : captions) longest = std::max(longest, caption.size());
    if (width(longest, longest) + static_cast<int>(longTally.size()) <= COLS) tally = longTally;
    const int room = COLS - static_cast<int>(tally.size());
    std::size_t keep = longest;
    std::size_t activeKeep = longest;
    while (keep > 0 && width(keep, activeKeep) > room) --keep;
    while (activeKeep > 0 && width(keep, activeKeep) > room) --activeKeep;
    int column = 0;
    for (int i = 0; i < count && column < room; ++i) {
      const rt::WindowId id = shown[static_cast<std::size_t>(i)];
      const bool isActive = id == active;
      const auto& caption = captions[static_cast<std::size_t>(i)];
      const std::size_t kept = std::min(caption.size(), isActive ? activeKeep : keep);
      std::wstring label = (isActive ? L"*" : L" ") + std::to_wstring(i + 1);
      if (kept > 0) label += L" " + caption.substr(0, kept);
      label += L" ";
      const int labelWidth = std::min(static_cast<int>(label.size()), room - column);
      Put(0, column, label, labelWidth, isActive ? A_BOLD : A_REVERSE);
      hits.push_back({.kind = Hit::Kind::Window, .line = 0, .column = column, .width = labelWidth,
                      .row = static_cast<long>(id)});
      column += labelWidth;
    }
    Put(0, std::max(0, COLS - static_cast<int>(tally.size())), tally, static_cast<int>(tally.size()), A_REVERSE);
  }

  // The status line: the focused control's message and tip, else the run's news.
  void DrawStatusLine(const WindowState* state) {
    const int line = LINES - 2;
    if (line <= 0) return;
    std::string text;
    if (TopBox()) {
      text = COLS >= 54 ? "Intro responde, Esc cancela, la letra subrayada elige" : "Intro responde, Esc cancela";
    } else if (!notice.empty()) {
      text = notice;
    } else if (pageOpen) {
      text = "Esc cierra; flechas y paginas recorren";
    } else if (state != nullptr && state->shot && !TooSmall(*state)) {
      if (const auto* focused = Focused(*state)) {
        text = focused->layout.message;
        if (!focused->layout.tip.empty() && focused->layout.tip != text) {
          text += text.empty() ? focused->layout.tip : " - " + focused->layout.tip;
        }
      }
    }
    if (text.empty()) text = status;
    Put(line, 0, Wide(text), COLS);
    // A focused list whose rows do not all show: where the row the next key moves from stands.
    if (state == nullptr || !state->shot || TopBox() || pageOpen || TooSmall(*state)) return;
    const auto* focused = Focused(*state);
    if (focused == nullptr || focused->layout.kind != rt::ControlKind::List) return;
    const auto shown = rt::ShownRows(focused->rows, focused->layout.tree);
    const auto place = state->lists.find(focused->layout.no);
    if (shown.empty() || place == state->lists.end() || !place->second.partial) return;
    const std::wstring at = L" " + std::to_wstring(MarkIndex(shown, focused->selectedRow) + 1) + L"/" +
                            std::to_wstring(shown.size());
    Put(line, std::max(0, COLS - static_cast<int>(at.size())), at, static_cast<int>(at.size()), A_BOLD);
  }

  // The key bar, as the text programs have it: each key's number and its label. As the line
  // shortens the labels shorten, never the keys.
  void DrawKeyBar() {
    const int line = LINES - 1;
    if (line < 0) return;
    const auto total = [](int form, std::size_t keep) {
      int width = 0;
      for (const auto& key : BarKeys) {
        const int number = static_cast<int>(std::to_string(key.number).size());
        const int label = static_cast<int>(std::min(std::char_traits<char>::length(key.label), keep));
        width += form == 2 ? number + label : 1 + number + 1 + label;
      }
      const int gaps = static_cast<int>(std::size(BarKeys)) - 1;
      return width + gaps * (form == 0 ? 2 : form == 1 ? 1 : 1);
    };
    // Form 0: "F1 Ayuda  F2 Menu"; form 1: "F1 Ayuda F2 Menu"; form 2: "1Ayuda 2Menu", its
    // labels cut to what fits.
    int form = 2;
    std::size_t keep = 16;
    if (total(0, keep) <= COLS) {
      form = 0;
    } else if (total(1, keep) <= COLS) {
      form = 1;
    } else {
      while (keep > 0 && total(2, keep) > COLS) --keep;
    }
    int column = 0;
    for (const auto& key : BarKeys) {
      if (column > 0) {
        const int gap = form == 0 ? 2 : 1;
        Fill(line, column, gap);
        column += gap;
      }
      const std::wstring number = (form == 2 ? L"" : L"F") + std::to_wstring(key.number);
      Put(line, column, number, static_cast<int>(number.size()), A_BOLD);
      column += static_cast<int>(number.size());
      std::wstring label = Wide(key.label).substr(0, keep);
      if (form != 2) label = L" " + label;
      Put(line, column, label, static_cast<int>(label.size()), A_REVERSE);
      column += static_cast<int>(label.size());
    }
  }

  // The row that the next key moves from: the highlighted row, or the one that shows for it
  // inside a closed node; with nothing highlighted, the first.
  static long MarkIndex(const std::vector<rt::ShownRow>& shown, long selected) {
    long at = 0;
    for (long i = 0; i < static_cast<long>(shown.size()); ++i) {
      if (shown[static_cast<std::size_t>(i)].row <= selected) at = i;
    }
    return at;
  }

  void DrawList(WindowState& state, const rt::ControlSnapshot& control, int line, int column, int width, int height,
                bool focused, bool disabled) {
    const bool tree = control.layout.tree;
    const auto shown = rt::ShownRows(control.rows, tree);
    const long count = static_cast<long>(shown.size());
    auto& place = state.lists[control.layout.no];
    // A page is what shows: as many rows as the window's list holds, no more than its lines.
    if (control.layout.at.height != rt::DefaultSize) {
      height = std::min(height, static_cast<int>(rt::PageRows(control.layout.at.height)));
    }
    // The window's own top row; the wheel moves it only until the window says otherwise.
    if (control.topRow != place.seenTop) {
      place.seenTop = control.topRow;
      for (long i = 0; i < count; ++i) {
        if (shown[static_cast<std::size_t>(i)].row == control.topRow) place.top = i;
      }
    }
    place.top = std::clamp(place.top, 0L, std::max(0L, count - height));
    const long mark = focused && count > 0 ? MarkIndex(shown, control.selectedRow) : -1;
    for (int i = 0; i < height; ++i) {
      const long index = place.top + i;
      const int y = line + i;
      if (index >= count) {
        Fill(y, column, width, disabled ? A_DIM : A_NORMAL);
        continue;
      }
      const auto& item = shown[static_cast<std::size_t>(index)];
      const auto& row = control.rows[static_cast<std::size_t>(item.row - 1)];
      std::wstring text;
      int expander = -1;
      if (tree) {
        text.assign(static_cast<std::size_t>(2 * (item.depth - 1)), L' ');
        expander = static_cast<int>(text.size());
        text += item.children ? (item.expanded ? L"- " : L"+ ") : L"  ";
      }
      text += Wide(row.text);
      const bool highlighted = item.row == control.selectedRow;
      attr_t attributes = disabled ? A_DIM : A_NORMAL;
      short pair = RowPair(row.normalFg, row.normalBg);
      if (highlighted) {
        const short selected = colours >= 256 && row.selectedFg != rt::NoColour && row.selectedBg != rt::NoColour
                                   ? RowPair(row.selectedFg, row.selectedBg)
                                   : 0;
        if (selected != 0) {
          pair = selected;
          attributes |= A_BOLD;
        } else {
          attributes |= A_REVERSE;
        }
        if (focused) attributes |= A_BOLD;
      }
      text.resize(static_cast<std::size_t>(std::max(width, 0)), L' ');
      Put(y, column, text, width, attributes, pair);
      hits.push_back({.kind = Hit::Kind::Row, .line = y, .column = column, .width = width, .field = control.layout.no,
                      .row = item.row});
      if (tree && item.children && expander < width) {
        hits.push_back({.kind = Hit::Kind::Expander, .line = y, .column = column + expander, .width = 1,
                        .field = control.layout.no, .row = item.row, .expanded = item.expanded});
      }
      if (index == mark) {
        // The focus: a mark beside the row, seen without colours, and the cursor on the row.
        if (column > 0) Put(y, column - 1, L">", 1, A_BOLD);
        cursorAt = {y, column + std::max(0, expander)};
      }
    }
    if (focused && mark < 0) cursorAt = {line, column};
    // Rows beyond the ones that show: a mark in the list's last column.
    place.partial = place.top > 0 || place.top + height < count;
    if (width > 1 && height > 0) {
      const bool above = place.top > 0;
      const bool below = place.top + height < count;
      if (height == 1) {
        if (above || below) Put(line, column + width - 1, below ? L"v" : L"^", 1, A_BOLD | A_REVERSE);
      } else {
        if (above) Put(line, column + width - 1, L"^", 1, A_BOLD | A_REVERSE);
        if (below) Put(line + height - 1, column + width - 1, L"v", 1, A_BOLD | A_REVERSE);
      }
    }
  }

  void DrawControl(WindowState& state, const rt::ControlSnapshot& control, int originLine, int originColumn,
                   int areaBottom) {
    bool disabled = false;
    if (!Shows(state, control, &disabled)) return;
    const auto kind = control.layout.kind;
    if (kind == rt::ControlKind::Tab) return;  // drawn by its sheet
    Cells cells = CellsOf(control.layout.at);
    const int line = originLine + cells.line;
    const int column = originColumn + cells.column;
    if (line > areaBottom) return;
    const bool focused = state.focus == control.layout.no && Focusable(kind) && !disabled;
    const attr_t dim = disabled ? A_DIM : A_NORMAL;
    const std::string shownText = Shown(control.text);
    const int textWidth = static_cast<int>(Wide(shownText).size());
    int width = cells.width;
    int height = cells.height == rt::DefaultSize ? 1 : cells.height;
    height = std::min(height, areaBottom - line + 1);
    switch (kind) {
      case rt::ControlKind::Button: {
        std::string label = control.text;
        if (Shown(label).empty()) {
          // A button with only a picture says what it does: its tip, or its message.
          label = !control.layout.tip.empty() ? control.layout.tip : control.layout.message;
          if (label.empty()) label = control.layout.icon.substr(0, control.layout.icon.rfind('.'));
          std::string escaped;
          for (char c : label) escaped += c == '&' ? std::string("&&") : std::string(1, c);
          label = escaped;
        }
        const int labelWidth = static_cast<int>(Wide(Shown(label)).size());
        if (width == rt::DefaultSize) width = labelWidth + 4;
        if (Shown(control.text).empty()) width = std::max(width, labelWidth + 4);
        // The focus: reverse video, and "<" ">" for the brackets, which show without it.
        const attr_t attributes = dim | (focused ? A_REVERSE : A_NORMAL);
        Fill(line, column, width, attributes);
        Put(line, column, focused ? L">" : L"[", 1, attributes);
        if (width > 1) Put(line, column + width - 1, focused ? L"<" : L"]", 1, attributes);
        const int inner = std::max(0, width - 2);
        const int start = column + 1 + std::max(0, (inner - labelWidth) / 2);
        PutLabel(line, start, label, std::min(labelWidth, inner), attributes | A_BOLD);
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        if (focused) cursorAt = {line, start};
        break;
      }
      case rt::ControlKind::Check: {
        // A check box without a text of its own shows its message (or its tip) beside it.
        std::string label = control.text;
        if (Shown(label).empty()) label = !control.layout.message.empty() ? control.layout.message : control.layout.tip;
        const int labelWidth = static_cast<int>(Wide(Shown(label)).size());
        const std::wstring mark = control.value == "1" ? L"[x]" : L"[ ]";
        if (width == rt::DefaultSize) width = 3 + (labelWidth > 0 ? labelWidth + 1 : 0);
        Put(line, column, mark, width, dim | (focused ? A_REVERSE : A_NORMAL));
        if (labelWidth > 0 && width > 4) PutLabel(line, column + 4, label, width - 4, dim | (focused ? A_BOLD : A_NORMAL));
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        if (focused) cursorAt = {line, column + 1};
        break;
      }
      case rt::ControlKind::Entry: {
        if (width == rt::DefaultSize) width = 20;
        std::wstring value;
        std::size_t cursor = 0;
        const bool typing = state.editing == control.layout.no;
        if (typing) {
          value = state.buffer;
          cursor = state.cursor;
        } else {
          value = Wide(control.value);
          cursor = value.size();
        }
        if (control.layout.secret) value.assign(value.size(), L'*');
        // The part of the text around the cursor that fits; the entry's extent shows as "_".
        std::size_t first = 0;
        if (cursor >= static_cast<std::size_t>(width)) first = cursor - static_cast<std::size_t>(width) + 1;
        std::wstring visible = value.substr(std::min(first, value.size()));
        visible.resize(static_cast<std::size_t>(width), L'_');
        Put(line, column, visible, width, dim | A_UNDERLINE | (focused ? A_BOLD : A_NORMAL));
        if (value.empty() && !typing && !control.layout.tip.empty()) {
          // Empty, it says what it is for.
          Put(line, column, Wide(control.layout.tip), width, A_DIM | A_UNDERLINE);
        }
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        if (focused) cursorAt = {line, column + static_cast<int>(cursor - first)};
        break;
      }
      case rt::ControlKind::List: {
        if (width == rt::DefaultSize) width = 20;
        width = std::min(width, COLS - column);
        DrawList(state, control, line, column, width, height, focused, disabled);
        break;
      }
      case rt::ControlKind::Sheet: {
        // The sheet's tabs on its first line; the tab on the screen stands out. Tabs without a
        // text take no room.
        int at = column;
        const rt::FieldNo current = CurrentTab(state, control.layout.no);
        for (const auto& tab : state.shot->controls) {
          if (tab.layout.kind != rt::ControlKind::Tab || tab.layout.parent != control.layout.no || tab.hidden) continue;
          if (Shown(tab.text).empty()) continue;
          const std::string label = tab.text;
          const int labelWidth = static_cast<int>(Wide(Shown(label)).size()) + 2;
          const attr_t attributes = dim | (tab.layout.no == current ? A_BOLD | A_UNDERLINE : A_NORMAL);
          Put(line, at, L"<", 1, attributes);
          PutLabel(line, at + 1, label, labelWidth - 2, attributes);
          Put(line, at + labelWidth - 1, L">", 1, attributes);
          hits.push_back({.kind = Hit::Kind::Tab, .line = line, .column = at, .width = labelWidth, .field = tab.layout.no});
          at += labelWidth + 1;
        }
        break;
      }
      case rt::ControlKind::Prompt: {
        if (width == rt::DefaultSize) width = textWidth;
        const auto lines = SplitLines(control.text);
        for (int i = 0; i < height && i < static_cast<int>(lines.size()); ++i) {
          PutLabel(line + i, column, lines[static_cast<std::size_t>(i)], width, dim);
        }
        break;
      }
      case rt::ControlKind::Text: {
        if (width == rt::DefaultSize) width = textWidth;
        // Broken at word boundaries; a text longer than its place scrolls with Up and Down, its
        // last column left to the marks.
        const auto lines = TextLines(control.text, width, height);
        const int count = static_cast<int>(lines.size());
        int& top = state.textTop[control.layout.no];
        top = std::clamp(top, 0, std::max(0, count - height));
        for (int i = 0; i < height && top + i < count; ++i) {
          Put(line + i, column, lines[static_cast<std::size_t>(top + i)], width, dim);
        }
        if (width > 1 && top > 0) Put(line, column + width - 1, L"^", 1, A_BOLD | A_REVERSE);
        if (width > 1 && top + height < count) Put(line + height - 1, column + width - 1, L"v", 1, A_BOLD | A_REVERSE);
        break;
      }
      case rt::ControlKind::Tab:
        break;
    }
  }

  // The size that a window gets on this terminal: what it first asked for, no more than the room.
  void Fit(WindowState& state) {
    const auto& at = state.shot->at;
    if (at.width == rt::DefaultSize || at.height == rt::DefaultSize) return;
    const rt::Size room{UnitsOfColumns(COLS), UnitsOfLines(std::max(1, LINES - 3))};
    const rt::Size wanted{std::min(state.natural.width, room.width), std::min(state.natural.height, room.height)};
    if (wanted.width == at.width && wanted.height == at.height) {
      state.sent = wanted;
      if (state.asked && *state.asked == wanted) KeepListHeights(state, wanted);
      return;
    }
    if (state.sent && *state.sent == wanted) return;
    state.sent = wanted;
    state.asked = wanted;
    state.answered.clear();
    state.resent = false;
    rt::Input::Resize(state.shot->id, wanted.width, wanted.height);
  }

  // A window resized by the display keeps its lists at the heights its resize rule gave them:
  // when they change while its size stands, it is sent its size once more and its rule decides.
  void KeepListHeights(WindowState& state, rt::Size size) {
    std::map<rt::FieldNo, int> heights;
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind == rt::ControlKind::List) heights[control.layout.no] = control.layout.at.height;
    }
    if (state.answered.empty() || heights == state.answered || state.resent) {
      state.answered = heights;
      state.resent = false;
      return;
    }
    state.resent = true;
    rt::Input::Resize(state.shot->id, size.width, size.height);
  }

  // The size below which the active window cannot show: the frame's own, and for a window whose
  // lists its last resize left without a row, the lines those rows need.
  std::pair<int, int> Minimum(const WindowState& state) const {
    int lines = MinLines;
    if (state.asked) {
      for (const auto& control : state.shot->controls) {
        if (control.layout.kind != rt::ControlKind::List || !Shows(state, control)) continue;
        const int height = control.layout.at.height;
        if (height >= rt::RowHeightUnits) continue;
        const int missing = (rt::RowHeightUnits - height + UnitsPerLine - 1) / UnitsPerLine;
        lines = std::max(lines, LINES + missing);
      }
    }
    return {MinColumns, lines};
  }
  bool TooSmall(const WindowState& state) const {
    const auto [columns, lines] = Minimum(state);
    return COLS < columns || LINES < lines;
  }

  void DrawTooSmall(const WindowState& state) {
    const auto [columns, lines] = Minimum(state);
    const std::string text = "La terminal es demasiado pequena (minimo " + std::to_string(std::max(columns, COLS)) + "x" +
                             std::to_string(std::max(lines, LINES)) + ")";
    const auto wrapped = Wrapped(text, COLS);
    const int first = LINES >= 3 ? 1 : 0;
    for (std::size_t i = 0; i < wrapped.size() && first + static_cast<int>(i) < LINES; ++i) {
      Put(first + static_cast<int>(i), 0, wrapped[i], COLS, A_BOLD);
    }
  }

  void DrawWindow(WindowState& state) {
    Fit(state);
    if (TooSmall(state)) {
      DrawTooSmall(state);
      return;
    }
    const int originLine = 1;
    const int areaBottom = LINES - 3;
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind == rt::ControlKind::Sheet) DrawControl(state, control, originLine, 0, areaBottom);
    }
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind != rt::ControlKind::Sheet) DrawControl(state, control, originLine, 0, areaBottom);
    }
  }

  void DrawBox(Box& box) {
    std::wstring buttons;
    std::vector<std::pair<int, rt::Buttons>> starts;
    for (rt::Buttons button : box.offered) {
      for (const auto& text : BoxButtons) {
        if (text.button != button) continue;
        if (!buttons.empty()) buttons += L"  ";
        starts.emplace_back(static_cast<int>(buttons.size()), button);
        buttons += L"[ " + Wide(Shown(text.text)) + L" ]";
      }
    }
    int inner = static_cast<int>(std::max(Wide(box.request.caption).size(), buttons.size()));
    for (const auto& line : SplitLines(box.request.text)) inner = std::max(inner, static_cast<int>(Wide(line).size()));
    inner = std::max(1, std::min(inner, COLS - 4));
    // On a narrow terminal the text breaks at words rather than losing its end.
    std::vector<std::wstring> lines;
    for (const auto& line : SplitLines(box.request.text)) {
      const auto pieces = Wrapped(line, inner);
      if (pieces.empty()) lines.emplace_back();
      lines.insert(lines.end(), pieces.begin(), pieces.end());
    }
    const int width = inner + 4;
    const int height = static_cast<int>(lines.size()) + 4;
    const int top = std::max(1, (LINES - height) / 2);
    const int left = std::max(0, (COLS - width) / 2);
    std::wstring edge = L"+" + std::wstring(static_cast<std::size_t>(width - 2), L'-') + L"+";
    Put(top, left, edge, width, A_BOLD);
    const std::wstring caption = Wide(box.request.caption);
    Put(top, left + 2, L" " + caption + L" ", std::min(static_cast<int>(caption.size()) + 2, width - 4), A_BOLD);
    int y = top + 1;
    for (const auto& line : lines) {
      Put(y, left, L"|", 1, A_BOLD);
      Fill(y, left + 1, width - 2);
      Put(y, left + 2, line, inner);
      Put(y, left + width - 1, L"|", 1, A_BOLD);
      ++y;
    }
    Put(y, left, L"|", 1, A_BOLD);
    Fill(y, left + 1, width - 2);
    Put(y, left + width - 1, L"|", 1, A_BOLD);
    ++y;
    Put(y, left, L"|", 1, A_BOLD);
    Fill(y, left + 1, width - 2);
    const int buttonsLeft = left + 2 + std::max(0, (inner - static_cast<int>(buttons.size())) / 2);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const auto [start, button] = starts[i];
      for (const auto& text : BoxButtons) {
        if (text.button != button) continue;
        const std::string label = std::string("[ ") + text.text + " ]";
        const int labelWidth = static_cast<int>(Shown(label).size());
        const attr_t attributes = i == box.current ? A_REVERSE | A_BOLD : A_BOLD;
        PutLabel(y, buttonsLeft + start, label, labelWidth, attributes);
        hits.push_back({.kind = Hit::Kind::BoxButton, .line = y, .column = buttonsLeft + start, .width = labelWidth,
                        .row = static_cast<long>(button)});
      }
    }
    Put(y, left + width - 1, L"|", 1, A_BOLD);
    ++y;
    Put(y, left, edge, width, A_BOLD);
  }

  std::pair<int, int> cursorAt{-1, -1};

  void Draw() {
    hits.clear();
    cursorAt = {-1, -1};
    erase();
    WindowState* state = Find(active);
    if (LINES < 3 || COLS < 10) {
      // Not even the frame fits.
      if (state != nullptr && state->shot) Fit(*state);
      DrawTooSmall(state != nullptr && state->shot ? *state : WindowState{});
      curs_set(0);
      wnoutrefresh(stdscr);
      doupdate();
      return;
    }
    DrawWindowLine();
    if (pageOpen) {
      DrawPage();
    } else if (state != nullptr && state->shot) {
      DrawWindow(*state);
    }
    if (const auto box = TopBox()) {
      cursorAt = {-1, -1};
      DrawBox(*box);
    }
    DrawStatusLine(state);
    DrawKeyBar();
    if (cursorAt.first >= 0) {
      curs_set(1);
      move(cursorAt.first, std::min(cursorAt.second, COLS - 1));
    } else {
      curs_set(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Resize() {
    winsize size{};
    if (::ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    // Everything again: after a stop and a continue the terminal shows nothing of the screen.
    clearok(curscr, TRUE);
  }

  // Nobody is at the terminal any more: no box can be answered, and the run ends.
  void HangUp() {
    inputLost = true;
    std::vector<std::shared_ptr<Box>> waiting;
    {
      std::lock_guard lock(mutex);
      answering = false;
      waiting = boxes;
    }
    for (auto& box : waiting) Settle(box, std::nullopt);
    if (hooks.quit) hooks.quit();
  }

  void ReadKeys() {
    for (;;) {
      wint_t typed = 0;
      const int got = wget_wch(stdscr, &typed);
      if (got == ERR) return;
      if (got == KEY_CODE_YES) {
        if (typed == KEY_RESIZE) continue;
        if (typed == KEY_MOUSE) {
          Mouse();
          continue;
        }
        HandleKey(FromCursesKey(static_cast<int>(typed)), 0);
        continue;
      }
      if (typed == 27) {
        // Esc, or Alt and the key after it.
        wtimeout(stdscr, 30);
        wint_t next = 0;
        const int after = wget_wch(stdscr, &next);
        nodelay(stdscr, TRUE);
        if (after == ERR) {
          HandleKey(rt::Key::Esc, 0);
        } else if (after == KEY_CODE_YES) {
          const auto key = FromCursesKey(static_cast<int>(next));
          HandleKey(key ? std::optional<rt::KeyCode>(*key | rt::Key::Alt) : std::nullopt, 0);
        } else if (const auto function = FunctionKeyOfDigit(static_cast<wchar_t>(next))) {
          // Esc and a digit, or Alt and the digit: a function key on a terminal without them.
          HandleKey(*function, 0);
        } else {
          const auto key = FromCharacter(static_cast<wchar_t>(next));
          HandleKey(key ? std::optional<rt::KeyCode>(*key | rt::Key::Alt) : std::nullopt, 0);
        }
        continue;
      }
      HandleKey(FromCharacter(static_cast<wchar_t>(typed)), static_cast<wchar_t>(typed));
    }
  }

  void Step(std::chrono::milliseconds timeout) {
    if (ended) return;
    // Once the terminal has hung up only the wake pipe is watched.
    pollfd fds[2] = {{wakeRead, POLLIN, 0}, {inFd, POLLIN, 0}};
    const int wait = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
    const int ready = ::poll(fds, inputLost ? 1 : 2, wait);
    bool resized = false;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      char bytes[64];
      const auto got = ::read(wakeRead, bytes, sizeof bytes);
      for (ssize_t i = 0; i < got; ++i) resized = resized || bytes[i] == ResizeByte;
    }
    {
      std::lock_guard lock(mutex);
      woken = false;
    }
    if (hooks.wake) hooks.wake();
    if (resized) Resize();
    Flush();
    if (!inputLost && ready > 0 && (fds[1].revents & POLLIN) != 0) ReadKeys();
    if (!inputLost && ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) HangUp();
    Flush();
    Draw();
  }
};

TermDisplay::TermDisplay(int in, int out, const char* type) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.inFd = ::fcntl(in, F_DUPFD_CLOEXEC, 3);
  impl.outFd = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
  int wake[2];
  if (impl.inFd < 0 || impl.outFd < 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (impl.inFd >= 0) ::close(impl.inFd);
    if (impl.outFd >= 0) ::close(impl.outFd);
    throw std::runtime_error("no se puede preparar el terminal");
  }
  impl.wakeRead = wake[0];
  impl.wakeWrite = wake[1];
  impl.inFile = ::fdopen(impl.inFd, "r");
  impl.outFile = ::fdopen(impl.outFd, "w");
  const char* term = type != nullptr ? type : std::getenv("TERM");
  // A terminal that cannot place the cursor (TERM=dumb) would draw everything on one line: it is
  // looked at before anything is written to it.
  const bool placesCursor = term != nullptr && *term != '\0' && PlacesCursor(term, impl.outFd);
  if (placesCursor && impl.inFile != nullptr && impl.outFile != nullptr) {
    impl.screen = newterm(term, impl.outFile, impl.inFile);
  }
  if (impl.screen == nullptr) {
    if (impl.inFile != nullptr) std::fclose(impl.inFile); else ::close(impl.inFd);
    if (impl.outFile != nullptr) std::fclose(impl.outFile); else ::close(impl.outFd);
    ::close(impl.wakeRead);
    ::close(impl.wakeWrite);
    if (term != nullptr && *term != '\0' && !placesCursor) {
      throw std::runtime_error(std::string("el terminal ") + term +
                               " no puede situar el cursor: use --terminal con otro TERM (xterm, vt100) "
                               "o --headless --script GUION");
    }
    throw std::runtime_error(std::string("no se puede usar el terminal ") + (term != nullptr ? term : "(sin TERM)"));
  }
  set_term(impl.screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  DefineModifiedKeys();
  // NO_COLOR set to anything but the empty text: the terminal's own colours and reverse video.
  const char* noColour = std::getenv("NO_COLOR");
  if (has_colors() && (noColour == nullptr || *noColour == '\0')) {
    start_color();
    use_default_colors();
    impl.colours = COLORS;
  }
  mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED
#if defined(BUTTON5_PRESSED)
                | BUTTON5_PRESSED
#endif
            , nullptr);
  // The display's own resize handler: it wakes the display's thread, whichever thread the signal
  // reaches.
  resizeSignalFd = impl.wakeWrite;
  struct sigaction action{};
  action.sa_handler = OnResizeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &impl.savedResize);
  impl.Draw();
}

TermDisplay::~TermDisplay() {
  ReleaseWaiting();
  End();
  if (impl_->screen != nullptr) delscreen(impl_->screen);
  if (impl_->inFile != nullptr) std::fclose(impl_->inFile);
  if (impl_->outFile != nullptr) std::fclose(impl_->outFile);
  ::close(impl_->wakeRead);
  ::close(impl_->wakeWrite);
}

void TermDisplay::End() {
  Impl& impl = *impl_;
  if (impl.ended) return;
  {
    std::lock_guard lock(impl.mutex);
    impl.ended = true;
    impl.answering = false;
  }
  sigaction(SIGWINCH, &impl.savedResize, nullptr);
  resizeSignalFd = -1;
  set_term(impl.screen);
  // A clean screen behind, on terminals without a screen of their own for programs too.
  erase();
  move(0, 0);
  curs_set(1);
  refresh();
  endwin();
}

void TermDisplay::SetHooks(Hooks hooks) { impl_->hooks = std::move(hooks); }

void TermDisplay::Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) {
  if (!snapshot) return;
  {
    std::lock_guard lock(impl_->mutex);
    Pending& pending = impl_->pending[snapshot->id];
    if (pending.closed) return;
    if (!pending.snapshot || pending.snapshot->version < snapshot->version) pending.snapshot = std::move(snapshot);
    if (impl_->woken) return;
    impl_->woken = true;
  }
  impl_->WakeUp();
}

void TermDisplay::Closed(rt::WindowId window) {
  {
    std::lock_guard lock(impl_->mutex);
    Pending& pending = impl_->pending[window];
    pending.closed = true;
    pending.snapshot.reset();
    impl_->woken = true;
  }
  impl_->WakeUp();
}

rt::Buttons TermDisplay::Ask(const rt::MessageRequest& request) {
  Impl& impl = *impl_;
  auto box = std::make_shared<Box>();
  box->request = request;
  for (const auto& button : BoxButtons) {
    if ((request.buttons & button.button) != 0) box->offered.push_back(button.button);
  }
  if (box->offered.empty()) box->offered.push_back(rt::Button::Ok);
  for (std::size_t i = 0; i < box->offered.size(); ++i) {
    if (box->offered[i] == request.defaultButton) box->current = i;
  }
  auto answer = box->answer.get_future();
  {
    std::lock_guard lock(impl.mutex);
    if (impl.ended || !impl.answering) throw rt::NoAnswer(ReleasedText);
    impl.boxes.push_back(box);
  }
  impl.WakeUp();
  if (impl.OnThread()) {
    // A nested loop: the display keeps drawing and taking keys until the box is answered.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (impl.ended) impl.Settle(box, std::nullopt);
      impl.Step(std::chrono::milliseconds(-1));
    }
  }
  return answer.get();
}

void TermDisplay::StopAnswering() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->answering = false;
  }
  ReleaseWaiting();
}

void TermDisplay::ReleaseWaiting() {
  std::vector<std::shared_ptr<Box>> waiting;
  {
    std::lock_guard lock(impl_->mutex);
    waiting = impl_->boxes;
  }
  for (auto& box : waiting) impl_->Settle(box, std::nullopt);
  if (!waiting.empty()) impl_->WakeUp();
}

void TermDisplay::Wake() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->woken) return;
    impl_->woken = true;
  }
  impl_->WakeUp();
}

void TermDisplay::Step(std::chrono::milliseconds timeout) { impl_->Step(timeout); }

void TermDisplay::RenderPending() {
  if (impl_->ended) return;
  impl_->Flush();
  impl_->Draw();
}

void TermDisplay::SetStatus(std::string text) { impl_->status = std::move(text); }

void TermDisplay::ConfirmQuit(std::function<void(bool)> answer) { impl_->AskQuit(std::move(answer)); }

std::vector<std::string> TermDisplay::Lines() const {
  std::vector<std::string> lines;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(COLS) + 1);
  for (int line = 0; line < LINES; ++line) {
    std::fill(buffer.begin(), buffer.end(), L'\0');
    mvwinnwstr(stdscr, line, 0, buffer.data(), COLS);
    std::wstring text(buffer.data());
    while (!text.empty() && text.back() == L' ') text.pop_back();
    lines.push_back(Narrow(text));
  }
  return lines;
}

bool TermDisplay::Reversed(int line, int column) const {
  cchar_t cell{};
  if (mvwin_wch(stdscr, line, column, &cell) == ERR) return false;
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attributes = 0;
  short pair = 0;
  getcchar(&cell, text, &attributes, &pair, nullptr);
  return (attributes & A_REVERSE) != 0;
}

std::pair<int, int> TermDisplay::ColoursAt(int line, int column) const {
  cchar_t cell{};
  if (mvwin_wch(stdscr, line, column, &cell) == ERR) return {-1, -1};
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attributes = 0;
  short pair = 0;
  getcchar(&cell, text, &attributes, &pair, nullptr);
  if (pair == 0) return {-1, -1};
  short foreground = -1, background = -1;
  pair_content(pair, &foreground, &background);
  return {foreground, background};
}

int TermDisplay::Columns() const { return COLS; }
int TermDisplay::Height() const { return LINES; }
int TermDisplay::TerminalColours() const { return impl_->colours; }
rt::WindowId TermDisplay::Active() const { return impl_->active; }

std::uint64_t TermDisplay::ShownVersion(rt::WindowId window) const {
  auto found = impl_->windows.find(window);
  return found == impl_->windows.end() || !found->second.shot ? 0 : found->second.shot->version;
}

std::vector<rt::WindowId> TermDisplay::Windows() const {
  std::vector<rt::WindowId> shown;
  for (auto id : impl_->order) {
    if (impl_->Visible(id)) shown.push_back(id);
  }
  return shown;
}

std::size_t TermDisplay::OpenBoxes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->boxes.size();
}

}  // namespace termdisplay
