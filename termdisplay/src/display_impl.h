// The terminal display's state, shared by the files that each do one of its jobs: the face and
// its pending snapshots (term_display.cpp), drawing, input, message boxes and the frame.
#pragma once

#include <signal.h>

#include <ncurses.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "runtime/box_buttons.h"
#include "runtime/layout.h"
#include "runtime/list_control.h"
#include "runtime/sent_texts.h"
#include "runtime/waiting_boxes.h"
#include "termdisplay/cells.h"
#include "termdisplay/term_display.h"

namespace termdisplay {

struct Box : rt::WaitingBox, rt::BoxChoice {
  rt::MessageRequest request;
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
  rt::SentTexts sentTexts;          // what the entries sent that the window has not taken yet
  std::map<rt::FieldNo, int> textTop;  // texts longer than their place: the first line shown
  std::map<rt::FieldNo, int> answered;  // lists' heights as the window's last resize left them
  bool resent = false;              // the size was sent again for lists that left that height
};

// A wide text as UTF-8.
std::string Narrow(const std::wstring& wide);
// A text's lines, split at '\n'.
std::vector<std::string> SplitLines(const std::string& text);
// A text in lines of at most `width` characters, broken at blanks where a word fits; a word
// longer than a line is cut.
std::vector<std::wstring> Wrapped(const std::string& text, int width);

// One cell of the screen as a draw composes it.
struct Cell {
  wchar_t text = L' ';          // 0: the right half of a wide character
  attr_t attributes = A_NORMAL;
  int pair = 0;                 // an int, so that a cell has no padding and lines compare as bytes
  bool operator==(const Cell&) const = default;
};
static_assert(std::has_unique_object_representations_v<Cell>);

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
  bool inputLost = false;    // the terminal hung up

  mutable std::mutex mutex;
  std::map<rt::WindowId, Pending> pending;
  rt::WaitingBoxes<Box> boxes{"el terminal ya no puede responder al mensaje"};  // asked and not answered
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

  // The keys page (F1): whether it shows, and its first line on the screen.
  bool pageOpen = false;
  int pageTop = 0;

  int PageLines() const { return std::max(1, LINES - 3); }

  // When an Esc that did nothing came: a digit typed within a second after it is a function key,
  // as when Esc and the digit come together.
  std::optional<std::chrono::steady_clock::time_point> idleEscape;

  // Where the drawing leaves the cursor: on the focused control; {-1, -1} hides it.
  std::pair<int, int> cursorAt{-1, -1};

  // --- the face, its pending snapshots and its loop (term_display.cpp)

  void WakeUp();
  WindowState* Find(rt::WindowId id);
  bool Visible(rt::WindowId id) const;
  void Activate(rt::WindowId id);
  // Another window when the active one has left the screen: the one active before it.
  void ActivateNext();
  void Take(std::map<rt::WindowId, Pending>& work);
  void Flush();
  void Resize();
  // Nobody is at the terminal any more: no box can be answered, and the run ends.
  void HangUp();
  void Step(std::chrono::milliseconds timeout);

  // --- drawing (drawing.cpp)

  // A draw composes the whole screen in `canvas`; only the cells that differ from `onScreen`
  // (what the terminal's window holds) go to ncurses, so that a draw costs the cells it changes.
  std::vector<Cell> canvas;
  std::vector<Cell> onScreen;
  int canvasLines = 0;
  int canvasColumns = 0;
  Cell& At(int line, int column) { return canvas[static_cast<std::size_t>(line * canvasColumns + column)]; }
  // A blank canvas of the terminal's size; after a change of size the window is blanked too.
  void BeginCanvas();
  // Before cells from `column` to `end` (excluded) are written: a wide character that the
  // writing cuts in half loses its other half.
  void OpenCells(int line, int column, int end);
  // The cells that changed, line by line, in runs of one look, to the window.
  void Present();

  short Pair(int foreground, int background);
  // A row's colours on this terminal; the terminal's own when both would come out the same.
  short RowPair(rt::Colour foreground, rt::Colour background);
  // A text's lines in its place: broken at words, one column narrower when they do not all fit,
  // for the marks that say so.
  static std::vector<std::wstring> TextLines(const std::string& text, int width, int height);
  void Put(int line, int column, const std::wstring& text, int width, attr_t attributes = A_NORMAL, short pair = 0);
  void Fill(int line, int column, int width, attr_t attributes = A_NORMAL, short pair = 0);
  // A text with its accelerator underlined.
  void PutLabel(int line, int column, const std::string& text, int width, attr_t attributes);
  // The row that the next key moves from: the highlighted row, or the one that shows for it
  // inside a closed node; with nothing highlighted, the first.
  static long MarkIndex(const std::vector<rt::ShownRow>& shown, long selected);
  void DrawList(WindowState& state, const rt::ControlSnapshot& control, int line, int column, int width, int height,
                bool focused, bool disabled);
  void DrawControl(WindowState& state, const rt::ControlSnapshot& control, int originLine, int originColumn,
                   int areaBottom);
  // The size that a window gets on this terminal: what it first asked for, no more than the room.
  void Fit(WindowState& state);
  // A window resized by the display keeps its lists at the heights its resize rule gave them:
  // when they change while its size stands, it is sent its size once more and its rule decides.
  void KeepListHeights(WindowState& state, rt::Size size);
  // The size below which the active window cannot show: the frame's own, and for a window whose
  // lists its last resize left without a row, the lines those rows need.
  std::pair<int, int> Minimum(const WindowState& state) const;
  bool TooSmall(const WindowState& state) const;
  // In the window's place when the frame shows (`framed`), above the status line; else from the top.
  void DrawTooSmall(const WindowState& state, bool framed);
  void DrawWindow(WindowState& state);
  void Draw();

  // --- keys, the mouse, the focus and entries (input.cpp)

  // Whether a control shows: itself, the sheets and tabs that hold it, and the tab on the screen.
  bool Shows(const WindowState& state, const rt::ControlSnapshot& control, bool* disabled = nullptr) const;
  // The tab of a sheet that the screen shows: the one chosen, else the first that shows.
  rt::FieldNo CurrentTab(const WindowState& state, rt::FieldNo sheet) const;
  static bool Focusable(rt::ControlKind kind);
  bool CanFocus(const WindowState& state, const rt::ControlSnapshot& control) const;
  const rt::ControlSnapshot* Focused(const WindowState& state) const;
  void SetFocus(WindowState& state, rt::FieldNo field);
  void MoveFocus(WindowState& state, bool forward);
  // The typed text goes to the window only when it differs from the text the typing began with,
  // unless `always` (Enter, which confirms the text as it stands).
  void EndEditing(WindowState& state, bool send, bool always = false);
  void EndEditing(bool send);
  void StartEditing(WindowState& state, const rt::ControlSnapshot& entry);
  // An entry's text as the screen stands: the text last sent while the window has not taken it,
  // else the window's.
  static std::wstring EntryText(const WindowState& state, const rt::ControlSnapshot& entry);
  static void SendText(WindowState& state, rt::FieldNo field, const std::wstring& text);
  // A key on an entry; true when the entry took it.
  bool EntryKey(WindowState& state, const rt::ControlSnapshot& entry, std::optional<rt::KeyCode> key, wchar_t typed);
  void HandleKey(std::optional<rt::KeyCode> key, wchar_t typed);
  // Up, Down, PageUp, PageDown on a window whose text is longer than its place scroll the text.
  bool ScrollText(WindowState& state, rt::KeyCode key);
  bool AcceleratorKey(WindowState& state, rt::KeyCode letter);
  void CycleWindows(bool forward);
  void Mouse();
  void ReadKeys();

  // --- message boxes (message_boxes.cpp)

  void AskQuit(std::function<void(bool)> answer);
  std::shared_ptr<Box> TopBox() const;
  void Settle(const std::shared_ptr<Box>& box, std::optional<rt::Buttons> answer);
  bool BoxKey(std::optional<rt::KeyCode> key, wchar_t typed);
  void DrawBox(Box& box);

  // --- the frame: its keys, the keys page, the window line, the status line and the key bar (frame.cpp)

  // The menu: the first window of the menu's thread that is still there.
  bool IsMenu(rt::WindowId id) const;
  // F2: the menu to the front, or the host shows it again or starts it.
  void ShowMenu();
  // F10, Ctrl+C: the end of the run; with procedures open, once the user says so.
  void Quit();
  // The search box of a window: its first entry that takes the focus and holds no secret.
  const rt::ControlSnapshot* SearchBox(const WindowState& state) const;
  // F3 and "/": to the search box; F3 on a list searches again for the text in it.
  void SearchKey(WindowState& state, bool again);
  void Suspend();
  // The keys page as it shows at this width: lines broken at words, a key's text broken under
  // itself.
  std::vector<std::wstring> PageText() const;
  void PageKey(std::optional<rt::KeyCode> key);
  void DrawPage();
  // The window line: every window on the screen by number and caption, the active one marked
  // with "*" and standing out of the bar, and how many there are. When the line is short the
  // other windows' captions shorten first, down to their numbers, then the active one's.
  void DrawWindowLine();
  // The status line: the focused control's message and tip, else the run's news.
  void DrawStatusLine(const WindowState* state);
  // The key bar, as the text programs have it: each key's number and its label. As the line
  // shortens the labels shorten, never the keys.
  void DrawKeyBar();
};

}  // namespace termdisplay
