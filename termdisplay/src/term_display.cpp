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
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "keys.h"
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
const char* const FrameKeys = "F2 Mostrar menu  F4 Cerrar  F6 Ventana  F10 Salir";

struct Box {
  rt::MessageRequest request;
  std::promise<rt::Buttons> answer;
  bool done = false;  // under the display's lock
  std::vector<rt::Buttons> offered;
  std::size_t current = 0;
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
  long seenSelected = -1;    // the highlight when it was last brought into view
};

struct WindowState {
  std::shared_ptr<const rt::WindowSnapshot> shot;
  rt::FieldNo focus = 0;            // the focus as the screen shows it
  rt::FieldNo seenFocus = -1;       // the window's own focus when it last changed
  std::map<rt::FieldNo, ListPlace> lists;
  std::map<rt::FieldNo, rt::FieldNo> currentTab;  // sheet: its tab on the screen
  rt::Size natural{};               // the size the window first asked for
  std::optional<rt::Size> sent;     // the size last sent to it
  rt::FieldNo editing = 0;          // an entry being typed into
  std::wstring buffer;
  std::size_t cursor = 0;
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

  void EndEditing(WindowState& state, bool send) {
    if (state.editing == 0) return;
    const rt::FieldNo field = state.editing;
    state.editing = 0;
    if (send) rt::Input::Type(state.shot->id, field, Narrow(state.buffer));
    state.buffer.clear();
  }
  void EndEditing(bool send) {
    if (auto* state = Find(active)) EndEditing(*state, send);
  }

  void StartEditing(WindowState& state, const rt::ControlSnapshot& entry) {
    if (state.editing == entry.layout.no) return;
    state.editing = entry.layout.no;
    state.buffer = entry.layout.secret ? std::wstring() : Wide(entry.value);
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
          EndEditing(state, true);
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
        StartEditing(state, entry);
        if (*key == rt::Key::Left && state.cursor > 0) --state.cursor;
        if (*key == rt::Key::Right && state.cursor < state.buffer.size()) ++state.cursor;
        if (*key == rt::Key::Home) state.cursor = 0;
        if (*key == rt::Key::End) state.cursor = state.buffer.size();
        return true;
      case rt::Key::Esc:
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

  // --- keys

  void HandleKey(std::optional<rt::KeyCode> key, wchar_t typed) {
    if (BoxKey(key, typed)) return;
    if (key) {
      switch (*key) {
        case Keys::F2:
          EndEditing(true);
          if (hooks.showMenu) hooks.showMenu();
          return;
        case Keys::F6:
        case rt::Key::Shift | Keys::F6:
          CycleWindows(*key == Keys::F6);
          return;
        case Keys::F10:
        case rt::Key::Ctrl | 'C':
          EndEditing(true);
          if (hooks.quit) hooks.quit();
          return;
        case Keys::F4:
        case rt::Key::Alt | Keys::F4:
          EndEditing(true);
          if (active != 0) rt::Input::Close(active);
          return;
        default:
          break;
      }
    }
    WindowState* state = Find(active);
    if (state == nullptr || !state->shot) return;
    const rt::WindowSnapshot& shot = *state->shot;
    const rt::ControlSnapshot* focused = Focused(*state);

    if (focused != nullptr && focused->layout.kind == rt::ControlKind::Entry) {
      const bool alerted = key && std::find(shot.alerts.begin(), shot.alerts.end(), *key) != shot.alerts.end();
      if (!alerted && EntryKey(*state, *focused, key, typed)) return;
    }
    if (!key) return;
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

  void DrawTopLine() {
    Fill(0, 0, COLS, A_REVERSE);
    int column = 0;
    int number = 0;
    const int keys = static_cast<int>(std::char_traits<char>::length(FrameKeys));
    const int room = COLS - (COLS > keys + 20 ? keys + 1 : 0);
    for (auto id : order) {
      if (!Visible(id)) continue;
      const auto& shot = *windows[id].shot;
      const std::wstring label = L" " + std::to_wstring(++number) + L" " + Wide(shot.caption) + L" ";
      const int width = std::min(static_cast<int>(label.size()), room - column);
      if (width <= 0) break;
      Put(0, column, label, width, id == active ? A_BOLD : A_REVERSE);
      hits.push_back({.kind = Hit::Kind::Window, .line = 0, .column = column, .width = width, .row = static_cast<long>(id)});
      column += width;
    }
    if (room < COLS) Put(0, COLS - keys, Wide(FrameKeys), keys, A_REVERSE);
  }

  void DrawBottomLine(const WindowState* state) {
    const int line = LINES - 1;
    if (line <= 0) return;
    std::string text;
    if (TopBox()) {
      text = "Intro responde, Esc cancela, la letra subrayada elige";
    } else if (state != nullptr) {
      if (const auto* focused = Focused(*state)) {
        text = focused->layout.message;
        if (!focused->layout.tip.empty() && focused->layout.tip != text) {
          text += text.empty() ? focused->layout.tip : " - " + focused->layout.tip;
        }
      }
    }
    if (text.empty()) text = status;
    Put(line, 0, Wide(text), COLS);
  }

  void DrawList(WindowState& state, const rt::ControlSnapshot& control, int line, int column, int width, int height,
                bool focused, bool disabled) {
    const bool tree = control.layout.tree;
    const auto shown = rt::ShownRows(control.rows, tree);
    const long count = static_cast<long>(shown.size());
    auto& place = state.lists[control.layout.no];
    long selectedAt = -1;
    for (long i = 0; i < count; ++i) {
      if (shown[static_cast<std::size_t>(i)].row == control.selectedRow) selectedAt = i;
    }
    if (selectedAt >= 0 && control.selectedRow != place.seenSelected) {
      if (selectedAt < place.top) place.top = selectedAt;
      if (selectedAt >= place.top + height) place.top = selectedAt - height + 1;
    }
    place.seenSelected = control.selectedRow;
    place.top = std::clamp(place.top, 0L, std::max(0L, count - height));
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
          // A button with only an icon shows the icon's name.
          label = control.layout.icon.substr(0, control.layout.icon.rfind('.'));
        }
        const int labelWidth = static_cast<int>(Wide(Shown(label)).size());
        if (width == rt::DefaultSize) width = labelWidth + 4;
        const attr_t attributes = dim | (focused ? A_REVERSE : A_NORMAL);
        Fill(line, column, width, attributes);
        Put(line, column, L"[", 1, attributes);
        if (width > 1) Put(line, column + width - 1, L"]", 1, attributes);
        const int inner = std::max(0, width - 2);
        const int start = column + 1 + std::max(0, (inner - labelWidth) / 2);
        PutLabel(line, start, label, std::min(labelWidth, inner), attributes | A_BOLD);
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        break;
      }
      case rt::ControlKind::Check: {
        const std::wstring mark = control.value == "1" ? L"[x]" : L"[ ]";
        if (width == rt::DefaultSize) width = 3 + (textWidth > 0 ? textWidth + 1 : 0);
        Put(line, column, mark, width, dim | (focused ? A_REVERSE : A_NORMAL));
        if (textWidth > 0 && width > 4) PutLabel(line, column + 4, control.text, width - 4, dim);
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        break;
      }
      case rt::ControlKind::Entry: {
        if (width == rt::DefaultSize) width = 20;
        std::wstring value;
        std::size_t cursor = 0;
        if (state.editing == control.layout.no) {
          value = state.buffer;
          cursor = state.cursor;
        } else {
          value = Wide(control.value);
          cursor = value.size();
        }
        if (control.layout.secret) value.assign(value.size(), L'*');
        // The part of the text around the cursor that fits.
        std::size_t first = 0;
        if (cursor >= static_cast<std::size_t>(width)) first = cursor - static_cast<std::size_t>(width) + 1;
        std::wstring visible = value.substr(std::min(first, value.size()));
        visible.resize(static_cast<std::size_t>(width), L' ');
        Put(line, column, visible, width, dim | A_UNDERLINE | (focused ? A_BOLD : A_NORMAL));
        hits.push_back({.line = line, .column = column, .width = width, .field = control.layout.no});
        if (focused) cursorAt = {line, column + static_cast<int>(cursor - first)};
        break;
      }
      case rt::ControlKind::List: {
        if (width == rt::DefaultSize) width = 20;
        width = std::min(width, COLS - column);
        DrawList(state, control, line, column, width, height, focused, disabled);
        if (focused) cursorAt = {-1, -1};
        break;
      }
      case rt::ControlKind::Sheet: {
        // The sheet's tabs on its first line; the tab on the screen stands out.
        int at = column;
        const rt::FieldNo current = CurrentTab(state, control.layout.no);
        for (const auto& tab : state.shot->controls) {
          if (tab.layout.kind != rt::ControlKind::Tab || tab.layout.parent != control.layout.no || tab.hidden) continue;
          const std::string label = tab.text.empty() ? std::string(" ") : tab.text;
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
      case rt::ControlKind::Prompt:
      case rt::ControlKind::Text: {
        if (width == rt::DefaultSize) width = textWidth;
        const auto lines = SplitLines(control.text);
        for (int i = 0; i < height && i < static_cast<int>(lines.size()); ++i) {
          if (kind == rt::ControlKind::Prompt) {
            PutLabel(line + i, column, lines[static_cast<std::size_t>(i)], width, dim);
          } else {
            Put(line + i, column, Wide(lines[static_cast<std::size_t>(i)]), width, dim);
          }
        }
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
    const rt::Size room{UnitsOfColumns(COLS), UnitsOfLines(std::max(1, LINES - 2))};
    const rt::Size wanted{std::min(state.natural.width, room.width), std::min(state.natural.height, room.height)};
    if (wanted.width == at.width && wanted.height == at.height) {
      state.sent = wanted;
      return;
    }
    if (state.sent && *state.sent == wanted) return;
    state.sent = wanted;
    rt::Input::Resize(state.shot->id, wanted.width, wanted.height);
  }

  void DrawWindow(WindowState& state) {
    Fit(state);
    const int originLine = 1;
    const int areaBottom = LINES - 2;
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind == rt::ControlKind::Sheet) DrawControl(state, control, originLine, 0, areaBottom);
    }
    for (const auto& control : state.shot->controls) {
      if (control.layout.kind != rt::ControlKind::Sheet) DrawControl(state, control, originLine, 0, areaBottom);
    }
  }

  void DrawBox(Box& box) {
    const auto lines = SplitLines(box.request.text);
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
    for (const auto& line : lines) inner = std::max(inner, static_cast<int>(Wide(line).size()));
    inner = std::min(inner, COLS - 4);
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
      Put(y, left + 2, Wide(line), inner);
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
    DrawTopLine();
    WindowState* state = Find(active);
    if (state != nullptr && state->shot) DrawWindow(*state);
    if (const auto box = TopBox()) {
      cursorAt = {-1, -1};
      DrawBox(*box);
    }
    DrawBottomLine(state);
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
  if (impl.inFile != nullptr && impl.outFile != nullptr && term != nullptr && *term != '\0') {
    impl.screen = newterm(term, impl.outFile, impl.inFile);
  }
  if (impl.screen == nullptr) {
    if (impl.inFile != nullptr) std::fclose(impl.inFile); else ::close(impl.inFd);
    if (impl.outFile != nullptr) std::fclose(impl.outFile); else ::close(impl.outFd);
    ::close(impl.wakeRead);
    ::close(impl.wakeWrite);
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
  if (has_colors()) {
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
  curs_set(1);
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
