#include "display_impl.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace termdisplay {
namespace {

// The smallest terminal that the frame needs, whatever the window.
constexpr int MinColumns = 40;
constexpr int MinLines = 8;

// The columns of one character as Put draws it: two for a wide one, none for a combining mark,
// one for what cannot show (drawn as "?").
int ColumnsOf(wchar_t c) {
  if (c >= 0x20 && c < 0x7F) return 1;
  const int columns = ::wcwidth(c);
  return columns < 0 ? 1 : columns;
}

// The columns a text takes.
int TextColumns(const std::wstring& text) {
  int columns = 0;
  for (wchar_t c : text) columns += ColumnsOf(c);
  return columns;
}

}  // namespace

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
  for (std::string paragraph : SplitLines(text)) {
    // A line's '\r' goes before the text widens, where it would show as '?'.
    while (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::wstring rest = Wide(paragraph);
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

short TermDisplay::Impl::Pair(int foreground, int background) {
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

short TermDisplay::Impl::RowPair(rt::Colour foreground, rt::Colour background) {
  const int fg = NearestColour(foreground, colours);
  const int bg = NearestColour(background, colours);
  if (fg >= 0 && fg == bg) return 0;
  return Pair(fg, bg);
}

std::vector<std::wstring> TermDisplay::Impl::TextLines(const std::string& text, int width, int height) {
  auto lines = Wrapped(text, width);
  if (static_cast<int>(lines.size()) > height && width > 1) lines = Wrapped(text, width - 1);
  return lines;
}

void TermDisplay::Impl::BeginCanvas() {
  if (canvasLines != LINES || canvasColumns != COLS || canvas.empty()) {
    const bool first = canvas.empty();
    canvasLines = std::max(LINES, 0);
    canvasColumns = std::max(COLS, 0);
    canvas.assign(static_cast<std::size_t>(canvasLines) * static_cast<std::size_t>(canvasColumns), Cell{});
    onScreen = canvas;
    // A new window starts blank; one resized holds what the old size left.
    if (!first) erase();
    return;
  }
  std::fill(canvas.begin(), canvas.end(), Cell{});
}

void TermDisplay::Impl::OpenCells(int line, int column, int end) {
  if (column > 0 && At(line, column).text == 0) At(line, column - 1) = Cell{};
  if (end < canvasColumns && At(line, end).text == 0) At(line, end) = Cell{};
}

void TermDisplay::Impl::Put(int line, int column, const std::wstring& text, int width, attr_t attributes, short pair) {
  if (line < 0 || line >= canvasLines || width <= 0) return;
  if (column < 0) return;
  width = std::min(width, canvasColumns - column);
  if (width <= 0) return;
  // `width` is in columns: a wide character takes two, and one that does not fit is left out.
  const int end = column + width;
  Cell* const cells = &At(line, 0);
  const Cell first = cells[column];
  int at = column;
  for (std::size_t i = 0; i < text.size() && at < end; ++i) {
    wchar_t c = text[i];
    const int columns = ColumnsOf(c);
    if (columns == 0) continue;  // a combining mark: the cell before keeps its letter
    if ((c < 0x20 || c >= 0x7F) && ::wcwidth(c) < 0) c = L'?';
    if (columns == 2) {
      if (at + 1 >= end) break;
      cells[at] = {c, attributes, pair};
      cells[at + 1] = {0, attributes, pair};
      at += 2;
      continue;
    }
    cells[at++] = {c, attributes, pair};
  }
  // A wide character cut in half by the text loses its other half.
  if (at == column) return;
  if (column > 0 && first.text == 0) cells[column - 1] = Cell{};
  if (at < canvasColumns && cells[at].text == 0) cells[at] = Cell{};
}

void TermDisplay::Impl::Fill(int line, int column, int width, attr_t attributes, short pair) {
  if (line < 0 || line >= canvasLines || column < 0) return;
  width = std::min(width, canvasColumns - column);
  if (width <= 0) return;
  OpenCells(line, column, column + width);
  Cell* const cells = &At(line, column);
  std::fill(cells, cells + width, Cell{L' ', attributes, pair});
}

void TermDisplay::Impl::PutLabel(int line, int column, const std::string& text, int width, attr_t attributes) {
  Put(line, column, Wide(Shown(text)), width, attributes);
  const int accelerator = AcceleratorColumn(text);
  if (accelerator >= 0 && accelerator < width && column + accelerator < canvasColumns && line >= 0 &&
      line < canvasLines) {
    Cell& cell = At(line, column + accelerator);
    cell.attributes = attributes | A_UNDERLINE;
    cell.pair = 0;
  }
}

void TermDisplay::Impl::Present() {
  if (canvasColumns <= 0) return;
  std::wstring run;
  for (int line = 0; line < canvasLines; ++line) {
    const auto row = static_cast<std::ptrdiff_t>(line) * canvasColumns;
    const auto want = canvas.begin() + row;
    const auto have = onScreen.begin() + row;
    if (std::memcmp(&*want, &*have, sizeof(Cell) * static_cast<std::size_t>(canvasColumns)) == 0) continue;
    int first = 0;
    while (first < canvasColumns && want[first] == have[first]) ++first;
    if (first == canvasColumns) continue;
    int last = canvasColumns - 1;
    while (want[last] == have[last]) --last;
    // Whole characters: a wide one's two halves go together.
    if (first > 0 && (want[first].text == 0 || have[first].text == 0)) --first;
    if (last + 1 < canvasColumns && (want[last + 1].text == 0 || have[last + 1].text == 0)) ++last;
    for (int start = first; start <= last;) {
      const Cell& look = want[start];
      int end = start;
      run.clear();
      while (end <= last && want[end].attributes == look.attributes && want[end].pair == look.pair) {
        if (want[end].text != 0) run += want[end].text;
        ++end;
      }
      attr_set(look.attributes, look.pair, nullptr);
      mvaddnwstr(line, start, run.c_str(), static_cast<int>(run.size()));
      start = end;
    }
    std::copy(want + first, want + last + 1, have + first);
  }
  attr_set(A_NORMAL, 0, nullptr);
}

long TermDisplay::Impl::MarkIndex(const std::vector<rt::ShownRow>& shown, long selected) {
  long at = 0;
  for (long i = 0; i < static_cast<long>(shown.size()); ++i) {
    if (shown[static_cast<std::size_t>(i)].row <= selected) at = i;
  }
  return at;
}

void TermDisplay::Impl::DrawList(WindowState& state, const rt::ControlSnapshot& control, int line, int column, int width, int height,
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

void TermDisplay::Impl::DrawControl(WindowState& state, const rt::ControlSnapshot& control, int originLine, int originColumn,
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
  const int textWidth = TextColumns(Wide(shownText));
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
      const int labelWidth = TextColumns(Wide(Shown(label)));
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
      const int labelWidth = TextColumns(Wide(Shown(label)));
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
        value = EntryText(state, control);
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
        const int labelWidth = TextColumns(Wide(Shown(label))) + 2;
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

void TermDisplay::Impl::Fit(WindowState& state) {
  const auto& at = state.shot->at;
  if (at.width == rt::DefaultSize || at.height == rt::DefaultSize) return;
  const rt::Size room{UnitsOfColumns(COLS), UnitsOfLines(std::max(1, LINES - 3))};
  const rt::Size wanted{std::min(state.natural.width, room.width), std::min(state.natural.height, room.height)};
  // The window at the size wanted, unless another size sent to it is still on its way: that one
  // would move it away, so this one is sent after it.
  const bool pending = state.sent && *state.sent != wanted;
  if (wanted.width == at.width && wanted.height == at.height && !pending) {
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

void TermDisplay::Impl::KeepListHeights(WindowState& state, rt::Size size) {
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

std::pair<int, int> TermDisplay::Impl::Minimum(const WindowState& state) const {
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

bool TermDisplay::Impl::TooSmall(const WindowState& state) const {
  const auto [columns, lines] = Minimum(state);
  return COLS < columns || LINES < lines;
}

void TermDisplay::Impl::DrawTooSmall(const WindowState& state, bool framed) {
  const auto [columns, lines] = Minimum(state);
  const std::string text = "La terminal es demasiado pequena (minimo " + std::to_string(std::max(columns, COLS)) + "x" +
                           std::to_string(std::max(lines, LINES)) + ")";
  const auto wrapped = Wrapped(text, COLS);
  const int first = LINES >= 3 ? 1 : 0;
  const int end = framed ? LINES - 2 : LINES;  // the status line and the key bar are the frame's
  for (std::size_t i = 0; i < wrapped.size() && first + static_cast<int>(i) < end; ++i) {
    Put(first + static_cast<int>(i), 0, wrapped[i], COLS, A_BOLD);
  }
}

void TermDisplay::Impl::DrawWindow(WindowState& state) {
  Fit(state);
  if (TooSmall(state)) {
    DrawTooSmall(state, true);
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

void TermDisplay::Impl::Draw() {
  hits.clear();
  cursorAt = {-1, -1};
  BeginCanvas();
  WindowState* state = Find(active);
  if (LINES < 3 || COLS < 10) {
    // Not even the frame fits.
    if (state != nullptr && state->shot) Fit(*state);
    DrawTooSmall(state != nullptr && state->shot ? *state : WindowState{}, false);
    Present();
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
  Present();
  if (cursorAt.first >= 0) {
    curs_set(1);
    move(cursorAt.first, std::min(cursorAt.second, COLS - 1));
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace termdisplay
