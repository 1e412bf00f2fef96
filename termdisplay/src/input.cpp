/*
 * Turns terminal keys and mouse events into display changes and rt::Input calls. ReadKeys drains
 * the pending input, and HandleKey offers each key to the open box, the help page, the frame's own
 * keys and then the active window, in that order. Mouse looks up the click in `hits`, which
 * drawing fills. An entry is edited in its WindowState's buffer and sent as a whole by EndEditing,
 * so the steps that act on a window end the edit first, and the text goes out ahead of the press,
 * key or focus change.
 */
#include "display_impl.h"

#include <algorithm>

#include "curses_keys.h"

namespace termdisplay {

// Climbs from the control through its holders; one hidden holder hides it and one disabled holder
// disables it. The depth limit ends the walk even if the parents form a loop. `disabled` is filled
// in whether the control shows or not.
bool TermDisplay::Impl::Shows(const WindowState& state, const rt::ControlSnapshot& control, bool* disabled) const {
  bool hidden = control.hidden;
  bool off = control.disabled;
  rt::FieldNo parent = control.layout.parent;
  for (int depth = 0; parent != 0 && depth < rt::MaxHolderDepth; ++depth) {
    const auto* holder = state.shot->Control(parent);
    if (holder == nullptr) {
      // A holder the window does not have: the window takes no input for the control.
      hidden = true;
      break;
    }
    hidden = hidden || holder->hidden;
    off = off || holder->disabled;
    // What lies on a tab shows only while that tab is its sheet's current one: for an entry on tab
    // 12 of sheet 10, CurrentTab(10) giving 11 hides it. The test is on holders, not on the
    // control itself, so the other tabs can still be reached.
    if (holder->layout.kind == rt::ControlKind::Tab && CurrentTab(state, holder->layout.parent) != parent) {
      hidden = true;
    }
    parent = holder->layout.parent;
  }
  if (disabled != nullptr) *disabled = off;
  return !hidden;
}

// The user's choice holds while that tab exists and is not hidden; otherwise the first tab of the
// sheet that is not hidden stands in, and 0 means there is none. The choice is not erased, so it
// counts again when its tab comes back.
rt::FieldNo TermDisplay::Impl::CurrentTab(const WindowState& state, rt::FieldNo sheet) const {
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

bool TermDisplay::Impl::Focusable(rt::ControlKind kind) {
  return kind == rt::ControlKind::Button || kind == rt::ControlKind::Check || kind == rt::ControlKind::Entry ||
         kind == rt::ControlKind::List;
}

bool TermDisplay::Impl::CanFocus(const WindowState& state, const rt::ControlSnapshot& control) const {
  bool disabled = false;
  return Focusable(control.layout.kind) && Shows(state, control, &disabled) && !disabled;
}

// Null when the control in `focus` has gone, or is now hidden or disabled. `focus` itself is left
// as it was, so the control has the focus again once it can take it.
const rt::ControlSnapshot* TermDisplay::Impl::Focused(const WindowState& state) const {
  const auto* control = state.shot->Control(state.focus);
  return control != nullptr && CanFocus(state, *control) ? control : nullptr;
}

// Asking for the field that already has the focus changes nothing, and an edit in progress goes
// on. Otherwise the old field's text is sent before the Focus event.
void TermDisplay::Impl::SetFocus(WindowState& state, rt::FieldNo field) {
  if (state.focus == field) return;
  EndEditing(state, true);
  state.focus = field;
  rt::Input::Focus(state.shot->id, field);
}

void TermDisplay::Impl::MoveFocus(WindowState& state, bool forward) {
  const auto& controls = state.shot->controls;
  const auto count = static_cast<long>(controls.size());
  if (count == 0) return;
  long at = -1;
  for (long i = 0; i < count; ++i) {
    if (controls[static_cast<std::size_t>(i)].layout.no == state.focus) at = i;
  }
  // Goes once round the controls, ending on the starting one, so the search stops even if nothing
  // can take the focus.
  for (long step = 1; step <= count; ++step) {
    long index = forward ? at + step : at - step;
    // The remainder of a negative number is negative in C++, hence the added count: going back
    // from 0 among 5 controls, -1 becomes 4.
    index = ((index % count) + count) % count;
    const auto& control = controls[static_cast<std::size_t>(index)];
    if (CanFocus(state, control)) {
      SetFocus(state, control.layout.no);
      return;
    }
  }
}

// Asks `sentTexts` instead of reading the snapshot, because SendText records there what has been
// typed and sent. Editing, Enter and a repeated search all start from this text.
std::wstring TermDisplay::Impl::EntryText(const WindowState& state, const rt::ControlSnapshot& entry) {
  return Wide(state.sentTexts.Shown(entry));
}

void TermDisplay::Impl::SendText(WindowState& state, rt::FieldNo field, const std::wstring& text) {
  std::string narrow = Narrow(text);
  const std::uint64_t number = rt::Input::Type(state.shot->id, field, narrow);
  // The number that Type returned is stored with the text, so the two calls must stay together and
  // in this order; the text is moved away only after Type has used it.
  state.sentTexts.Sent(*state.shot, field, std::move(narrow), number);
}

// Text that equals the original is not sent unless `always` is set, as it is for Enter. With
// `send` false the typed text is dropped, which is how Esc undoes it.
void TermDisplay::Impl::EndEditing(WindowState& state, bool send, bool always) {
  if (state.editing == 0) return;
  const rt::FieldNo field = state.editing;
  state.editing = 0;
  if (send && (always || state.buffer != state.original)) SendText(state, field, state.buffer);
  state.buffer.clear();
  state.original.clear();
}

void TermDisplay::Impl::EndEditing(bool send) {
  if (auto* state = Find(active)) EndEditing(*state, send);
}

// Editing keys may call this each time: for the field already being edited it does nothing. For
// another field it overwrites the buffer, so an earlier edit must have been ended before, as
// SetFocus does.
void TermDisplay::Impl::StartEditing(WindowState& state, const rt::ControlSnapshot& entry) {
  if (state.editing == entry.layout.no) return;
  state.editing = entry.layout.no;
  // A secret starts empty, and so does its `original`; moving the cursor in it and leaving sends
  // nothing.
  state.buffer = entry.layout.secret ? std::wstring() : EntryText(state, entry);
  state.original = state.buffer;
  state.cursor = state.buffer.size();
}

// Returns true when the entry used up the key; on false HandleKey goes on to the window's other
// meanings for it.
bool TermDisplay::Impl::EntryKey(WindowState& state, const rt::ControlSnapshot& entry, std::optional<rt::KeyCode> key, wchar_t typed) {
  // Characters are tested before key codes, since a plain letter can arrive as both. Control
  // characters, DEL and Alt or Ctrl combinations are not text.
  const bool printable = typed >= 0x20 && typed != 0x7F && !(key && (*key & (rt::Key::Alt | rt::Key::Ctrl)));
  if (printable) {
    StartEditing(state, entry);
    const int most = rt::PictureLength(entry.layout.picture);
    // A length of 0 sets no limit. A character beyond the limit is dropped but still counts as
    // used, so it does not act as a command.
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
        SendText(state, entry.layout.no, EntryText(state, entry));
      }
      return true;
    case rt::Key::Backspace:
      StartEditing(state, entry);
      // The cursor steps back first and the character now under it goes: in "ABCD" with the cursor
      // at 3, C is removed and the cursor ends at 2.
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
      // Clearing counts as an edit: if the field held text, the empty text is sent when the edit
      // ends.
      state.buffer.clear();
      state.cursor = 0;
      return true;
    default:
      return false;
  }
}

void TermDisplay::Impl::HandleKey(std::optional<rt::KeyCode> key, wchar_t typed) {
  notice.clear();
  // An Esc pressed on the menu less than a second ago joins with a digit now, for those who type
  // the pair too slowly for ReadKeys: Esc, a pause and 2 give F2. It is reset before the nested
  // call, so that call does not look for a digit again.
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
      case rt::Key::F1:
        // The frame's keys that leave the entry send its text first, since the steps that follow
        // may cover, change or close the window.
        EndEditing(true);
        pageOpen = true;
        pageTop = 0;
        return;
      case rt::Key::F2:
        EndEditing(true);
        ShowMenu();
        return;
      case rt::Key::F6:
      case rt::Key::Shift | rt::Key::F6:
        CycleWindows(*key == rt::Key::F6);
        return;
      case rt::Key::F10:
      case rt::Key::Ctrl | 'C':
        EndEditing(true);
        Quit();
        return;
      case rt::Key::F4:
      case rt::Key::Alt | rt::Key::F4:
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
  // A window too small to use gets no keys, but the frame's keys above still work.
  if (TooSmall(*state)) return;
  const rt::WindowSnapshot& shot = *state->shot;
  const rt::ControlSnapshot* focused = Focused(*state);

  if (focused != nullptr && focused->layout.kind == rt::ControlKind::Entry) {
    // A key the window has asked for skips the entry and goes to the window below. Esc is the
    // exception: the entry sees it first, so it can undo typing.
    const bool alerted = key && *key != rt::Key::Esc &&
                         std::find(shot.alerts.begin(), shot.alerts.end(), *key) != shot.alerts.end();
    if (!alerted && EntryKey(*state, *focused, key, typed)) return;
  }
  // Tested before the window's alerts, so F3 searches even in a window that lists it among them.
  if (key && *key == rt::Key::F3) {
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
    // The text goes ahead of the key, so the two events leave in the order the user made them. For
    // a list, KeyOn also names the control the key was pressed on.
    EndEditing(*state, true);
    if (focused != nullptr && focused->layout.kind == rt::ControlKind::List) {
      rt::Input::KeyOn(shot.id, focused->layout.no, *key);
    } else {
      rt::Input::Key(shot.id, *key);
    }
    return;
  }
  // Without the Alt bit the code must be plain ASCII: Alt and B passes B, while Alt and a function
  // key is not taken for a letter.
  if ((*key & rt::Key::Alt) != 0 && (*key & ~rt::Key::Alt) < 0x80 && AcceleratorKey(*state, *key & 0x7F)) return;
  if (*key == rt::Key::Tab || *key == (rt::Key::Shift | rt::Key::Tab)) {
    MoveFocus(*state, *key == rt::Key::Tab);
    return;
  }
  // A focused list keeps the arrows and page keys for itself; otherwise they scroll a long text in
  // the window.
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
      // Asks for the opposite of the value in the snapshot, where "1" is checked.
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

// Scrolls the first visible text that is longer than its area; texts that fit, or whose size is
// left to the default, are passed over.
bool TermDisplay::Impl::ScrollText(WindowState& state, rt::KeyCode key) {
  if (key != rt::Key::Up && key != rt::Key::Down && key != rt::Key::PageUp && key != rt::Key::PageDown) return false;
  for (const auto& control : state.shot->controls) {
    if (control.layout.kind != rt::ControlKind::Text || !Shows(state, control)) continue;
    const Cells cells = CellsOf(control.layout.at);
    if (cells.width == rt::DefaultSize || cells.height == rt::DefaultSize) continue;
    const int count = static_cast<int>(TextLines(control.text, cells.width, cells.height).size());
    // Twelve lines in a height of 5 give 7 as the furthest top, so a page down from 4 stops at 7
    // and not at 9. The key counts as used even at the end.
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

// The first shown and enabled control with this letter wins, provided its kind has something to
// do; for other kinds the search goes on.
bool TermDisplay::Impl::AcceleratorKey(WindowState& state, rt::KeyCode letter) {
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
        // A prompt cannot take the focus, so its letter goes to the next control that can. The
        // letter counts as used even if there is none.
        for (std::size_t next = i + 1; next < controls.size(); ++next) {
          if (CanFocus(state, controls[next])) {
            SetFocus(state, controls[next].layout.no);
            return true;
          }
        }
        return true;
      case rt::ControlKind::Tab:
        // The current tab is kept by the display alone; no event goes to the window.
        state.currentTab[control.layout.parent] = control.layout.no;
        return true;
      default:
        break;
    }
  }
  return false;
}

void TermDisplay::Impl::CycleWindows(bool forward) {
  std::vector<rt::WindowId> shown;
  for (auto id : order) {
    if (Visible(id)) shown.push_back(id);
  }
  if (shown.empty()) return;
  auto at = std::find(shown.begin(), shown.end(), active);
  long index = at == shown.end() ? 0 : at - shown.begin();
  const long count = static_cast<long>(shown.size());
  // Wraps at both ends: from the first of three windows, back gives (-1 + 3) % 3 = 2, the last
  // one.
  index = (((forward ? index + 1 : index - 1) % count) + count) % count;
  Activate(shown[static_cast<std::size_t>(index)]);
}

void TermDisplay::Impl::Mouse() {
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
  // Searched from the end, because what was drawn later lies on top: a box's button wins over the
  // window under it.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (event.y >= it->line && event.y < it->line + it->height && event.x >= it->column &&
        event.x < it->column + it->width) {
      hit = &*it;
      break;
    }
  }
  const auto box = TopBox();
  if (box) {
    // While a box is up its buttons are the only targets, and other clicks and the wheel are
    // dropped. The press is left out so that its release does not act a second time.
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
  // The hit dates from the last drawing, and its control may have left the window since; hits
  // without a control also end here.
  if (control == nullptr) return;
  if (wheelUp || wheelDown) {
    if (control->layout.kind == rt::ControlKind::List) {
      auto& place = state->lists[hit->field];
      // Moves the view by three rows and leaves the selection and the focus alone. Only the upper
      // end is held here.
      place.top = std::max(0L, place.top + (wheelUp ? -3 : 3));
    }
    return;
  }
  switch (hit->kind) {
    case Hit::Kind::Tab:
      state->currentTab[control->layout.parent] = hit->field;
      return;
    case Hit::Kind::Expander:
      // Uses the state the row had when it was drawn, so the click does what the mark on screen
      // showed.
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
  // A double click on a button or check does nothing, so it cannot flip a check twice.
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

// Reads until curses has nothing left, which relies on stdscr not blocking; HandleKey and Mouse
// run in between, in the order the input came.
void TermDisplay::Impl::ReadKeys() {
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
      // Back to not waiting before the key is handled; otherwise the loop's later reads would each
      // wait up to 30 ms.
      nodelay(stdscr, TRUE);
      if (after == ERR) {
        HandleKey(rt::Key::Esc, 0);
      } else if (after == KEY_CODE_YES) {
        const auto key = FromCursesKey(static_cast<int>(next));
        // The typed character is passed as 0 for Alt combinations, so an entry does not insert it.
        // A key without a code still goes to HandleKey, which clears the notice.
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
    // Both forms are passed: the code for commands and the character for text.
    HandleKey(FromCharacter(static_cast<wchar_t>(typed)), static_cast<wchar_t>(typed));
  }
}

}  // namespace termdisplay
