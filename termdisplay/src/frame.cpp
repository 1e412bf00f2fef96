/*
 * Draws the fixed parts of the screen around the windows: the window list on the top line, the
 * status line and the key bar on the last two, and the help page between them. It also carries out
 * the frame's menu, search, suspend and quit commands. These report through `notice`, which
 * DrawStatusLine shows until HandleKey clears it at the next key. DrawWindowLine also adds to
 * `hits`, so Mouse can match a click against what was drawn. The page's scroll position,
 * `pageTop`, is moved by PageKey and checked again by DrawPage.
 */
#include "display_impl.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "curses_keys.h"

namespace termdisplay {
namespace {

// The key bar: the frame's function keys and what they do.
struct BarKey {
  int number;
  const char* label;
};
// Drawn left to right in this order. HandleKey does not read this table, so a new key has to be
// added there, here and in KeysPage.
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

}  // namespace

// The menu is the first window in `order` whose snapshot comes from the menu's thread. With
// windows 3, 5 and 7 in order, and 5 and 7 on that thread, 5 is the menu and 7 is not. Without the
// hook, or while it gives thread 0, no window counts as the menu.
bool TermDisplay::Impl::IsMenu(rt::WindowId id) const {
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

void TermDisplay::Impl::ShowMenu() {
  for (auto id : order) {
    if (!IsMenu(id)) continue;
    // A menu that exists but is not visible goes to the hook below, the same as one that is not
    // there.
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

// With procedures open this only puts up the question and returns; hooks.quit then runs from the
// callback once the box is answered with yes.
void TermDisplay::Impl::Quit() {
  if (hooks.proceduresOpen && hooks.proceduresOpen()) {
    AskQuit([this](bool yes) {
      if (yes) {
        if (hooks.quit) hooks.quit();
      } else {
        // HandleKey clears the notice before it hands a key to the box, so this text outlives the
        // key that answered.
        notice = "Los procedimientos siguen abiertos.";
      }
    });
    return;
  }
  if (hooks.quit) hooks.quit();
}

// Takes the first entry in control order that can have the focus. Secret entries are passed over,
// since SearchKey may send the text again and a secret's text is not at hand. The window must have
// a snapshot.
const rt::ControlSnapshot* TermDisplay::Impl::SearchBox(const WindowState& state) const {
  for (const auto& control : state.shot->controls) {
    if (control.layout.kind == rt::ControlKind::Entry && !control.layout.secret && CanFocus(state, control)) {
      return &control;
    }
  }
  return nullptr;
}

void TermDisplay::Impl::SearchKey(WindowState& state, bool again) {
  const auto* box = SearchBox(state);
  if (box == nullptr) return;
  const auto* focused = Focused(state);
  // F3 on a list repeats the search: the box's text is sent once more and the focus stays on the
  // list. With an empty box, or from anywhere else, the focus goes to the box instead.
  if (again && focused != nullptr && focused->layout.kind == rt::ControlKind::List) {
    if (const std::wstring text = EntryText(state, *box); !text.empty()) {
      SendText(state, box->layout.no, text);
      return;
    }
  }
  SetFocus(state, box->layout.no);
}

void TermDisplay::Impl::Suspend() {
  // Without a shell's job control (the program in the group of whoever started it) nobody could
  // bring it back.
  if (::getpgrp() == ::getpgid(::getppid()) || ::tcgetpgrp(inFd) != ::getpgrp()) {
    notice = "Ctrl+Z no puede suspender el programa: no hay control de trabajos.";
    return;
  }
  // Text still being typed is sent before the program stops, so it does not wait for "fg".
  EndEditing(true);
  // Saves the curses terminal modes for reset_prog_mode below, then gives the shell back its own.
  // The flush gets the closing sequences out to the terminal before the process stops.
  def_prog_mode();
  endwin();
  std::fflush(outFile);
  // The whole job stops, as Ctrl+Z stops it at a shell; the screen comes back on "fg".
  ::kill(0, SIGTSTP);
  // Reached once the job is continued. The shell has written over the screen meanwhile, so the
  // next refresh must repaint it whole instead of sending just the differences.
  reset_prog_mode();
  clearok(curscr, TRUE);
}

// Builds the page for the present terminal width, so its line count changes with COLS; PageKey and
// DrawPage both call it afresh rather than keep a count.
std::vector<std::wstring> TermDisplay::Impl::PageText() const {
  constexpr std::size_t KeyColumn = 12;
  std::vector<std::wstring> lines;
  for (const char* line : KeysPage) {
    const std::string text = line;
    // A line with a blank in its twelfth column is split into key and explanation, and the
    // explanation wraps under itself with a 12-blank indent. On 22 columns or fewer that would
    // leave too little room, so the whole line is wrapped from the left edge.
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

void TermDisplay::Impl::PageKey(std::optional<rt::KeyCode> key) {
  if (!key) return;
  // The furthest the page scrolls, with its last line at the bottom: 30 lines on 22 visible give
  // 8, and a page that fits gives 0.
  const int most = std::max(0, static_cast<int>(PageText().size()) - PageLines());
  switch (*key) {
    case rt::Key::Esc:
    case rt::Key::F1:
    // F10 closes the page here and does not quit, because HandleKey gives keys to the page before
    // its own F10 case.
    case rt::Key::F10:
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

void TermDisplay::Impl::DrawPage() {
  const int lines = PageLines();
  const auto text = PageText();
  const int count = static_cast<int>(text.size());
  // The terminal may have been resized since the last key, so an old position can lie past the new
  // end. If the text now fits, it goes back to 0.
  pageTop = std::clamp(pageTop, 0, std::max(0, count - lines));
  for (int i = 0; i < lines && pageTop + i < count; ++i) {
    Put(1 + i, 0, text[static_cast<std::size_t>(pageTop + i)], COLS, pageTop + i == 0 ? A_BOLD : A_NORMAL);
  }
  if (pageTop > 0) Put(1, COLS - 1, L"^", 1, A_BOLD | A_REVERSE);
  if (pageTop + lines < count) Put(lines, COLS - 1, L"v", 1, A_BOLD | A_REVERSE);
}

void TermDisplay::Impl::DrawWindowLine() {
  Fill(0, 0, COLS, A_REVERSE);
  std::vector<rt::WindowId> shown;
  for (auto id : order) {
    if (Visible(id)) shown.push_back(id);
  }
  const int count = static_cast<int>(shown.size());
  // Stays 0 when the active window is not among the visible ones, and the tally then reads 0/3,
  // for example.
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
      // Marker, number and closing blank, then a blank and the caption if any of it is kept: "*2
      // Menu " is 2 + 1 + 1 + 4 = 8. This must agree with how the labels are built below.
      total += 2 + static_cast<int>(std::to_wstring(i + 1).size()) + (kept > 0 ? 1 + static_cast<int>(kept) : 0);
    }
    return total;
  };
  std::size_t longest = 0;
  for (const auto& caption : captions) longest = std::max(longest, caption.size());
  // The long tally is used when no caption has to be cut for it.
  if (width(longest, longest) + static_cast<int>(longTally.size()) <= COLS) tally = longTally;
  const int room = COLS - static_cast<int>(tally.size());
  // The other captions shrink first, and the active one only when they are gone. On 40 columns
  // with two 20-character captions the short tally leaves 35: the active label keeps its 24, and
  // the other caption is cut to 7 for a label of 11.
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
    // Even bare numbers can overrun the room, so the last label is cut, and windows after it get
    // neither label nor hit.
    const int labelWidth = std::min(static_cast<int>(label.size()), room - column);
    Put(0, column, label, labelWidth, isActive ? A_BOLD : A_REVERSE);
    // The window's id travels in `row`; Mouse casts it back to activate the window.
    hits.push_back({.kind = Hit::Kind::Window, .line = 0, .column = column, .width = labelWidth,
                    .row = static_cast<long>(id)});
    column += labelWidth;
  }
  Put(0, std::max(0, COLS - static_cast<int>(tally.size())), tally, static_cast<int>(tally.size()), A_REVERSE);
}

// One text wins, in this order: help for an open box, the notice, help for the page, the focused
// control's message and tip, and last the general status.
void TermDisplay::Impl::DrawStatusLine(const WindowState* state) {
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
      // The tip is added after the message unless it says the same; with no message it stands
      // alone, without the dash.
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
  // Counted from 1 for the reader, and drawn last so that it covers the right end of a long
  // message.
  const std::wstring at = L" " + std::to_wstring(MarkIndex(shown, focused->selectedRow) + 1) + L"/" +
                          std::to_wstring(shown.size());
  Put(line, std::max(0, COLS - static_cast<int>(at.size())), at, static_cast<int>(at.size()), A_BOLD);
}

void TermDisplay::Impl::DrawKeyBar() {
  const int line = LINES - 1;
  if (line < 0) return;
  // The bar's width in a given form, gaps included. With the present keys form 0 takes 62 columns,
  // form 1 takes 57 and form 2 takes 45 uncut.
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
  // Longer than any label, so nothing is cut unless form 2 is still too wide. On 40 columns it
  // drops to 4, as in "1Ayud 2Menu", which makes 36.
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

}  // namespace termdisplay
