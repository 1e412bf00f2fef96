/*
 * Runs a curses display on one thread while other threads hand it work. Show and Closed leave
 * snapshots and closings in a map guarded by a mutex and write a byte to a wake pipe; a resize
 * signal writes to the same pipe. Step waits on that pipe and on the terminal, moves the map's
 * contents into the window list, reads keys and draws. The window list, the active window and the
 * curses state are used without the lock, so they belong to the thread that calls Step. End gives
 * the terminal back, and later steps return at once.
 */
#include "display_impl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "curses_keys.h"
#include "terminal_type.h"

namespace termdisplay {
namespace {

// The descriptor that the resize signal writes to: the wake pipe of the display now running.
std::atomic<int> resizeSignalFd{-1};
// What the wake pipe carries.
constexpr char WakeByte = 'w';
constexpr char ResizeByte = 'r';

// Runs in signal context, so it does no more than load an atomic and call write. errno is put back
// because the signal may land between a failed call and the check of its errno. With no display
// running the descriptor is -1 and nothing is written.
void OnResizeSignal(int) {
  const int saved = errno;
  const int fd = resizeSignalFd.load();
  if (fd >= 0) {
    const char byte = ResizeByte;
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

// The result is ignored on purpose: the pipe does not block, and if it is full its unread bytes
// wake the poll anyway.
void TermDisplay::Impl::WakeUp() {
  const char byte = WakeByte;
  (void)!::write(wakeWrite, &byte, 1);
}

WindowState* TermDisplay::Impl::Find(rt::WindowId id) {
  auto found = windows.find(id);
  return found == windows.end() ? nullptr : &found->second;
}

bool TermDisplay::Impl::Visible(rt::WindowId id) const {
  auto found = windows.find(id);
  return found != windows.end() && found->second.shot && !found->second.shot->hidden;
}

void TermDisplay::Impl::Activate(rt::WindowId id) {
  if (!Visible(id)) return;
  // Activating the window already shown leaves the typing in its entry alone; editing ends only
  // when another window takes over.
  if (active != id) EndEditing(true);
  active = id;
  // Each id stands in the list once, the latest at the back: activating 1 in {1, 2, 3} gives {2,
  // 3, 1}.
  recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
  recent.push_back(id);
}

// Keeps the active window while it is visible, else goes back through the recently used ones. With
// recent {1, 2, 3} and 3 hidden, 2 becomes active. If none of those shows, the first visible
// window in order of appearance is taken; if there is none, active stays 0.
void TermDisplay::Impl::ActivateNext() {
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

// Applies a batch of work without holding the lock. An entry that is not closed always has a
// snapshot, because Show fills it in under the same lock that creates it.
void TermDisplay::Impl::Take(std::map<rt::WindowId, Pending>& work) {
  for (auto& [id, item] : work) {
    if (item.closed) {
      windows.erase(id);
      order.erase(std::remove(order.begin(), order.end(), id), order.end());
      recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
      continue;
    }
    auto [found, fresh] = windows.try_emplace(id);
    WindowState& state = found->second;
    // Read before the new snapshot replaces the old one; afterwards a window coming back from
    // hidden could not be told from one already showing.
    const bool wasVisible = state.shot && !state.shot->hidden;
    if (state.shot && item.snapshot->version <= state.shot->version) continue;
    if (fresh) {
      order.push_back(id);
      // The size first asked for is kept from the first snapshot alone, since later ones may carry
      // a size fitted to the terminal. A window 400 units wide narrowed to 320 on 80 columns can
      // so grow back to 400 on 120.
      state.natural = {item.snapshot->at.width, item.snapshot->at.height};
    }
    state.shot = std::move(item.snapshot);
    state.sentTexts.Answered(*state.shot);
    // Compared with the focus the window last reported, not with the display's own, which the user
    // may have moved since. A snapshot that repeats the old focus therefore does not pull the user
    // back.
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

// The swap keeps the lock short, so other threads can go on queueing while the batch is applied.
void TermDisplay::Impl::Flush() {
  std::map<rt::WindowId, Pending> work;
  {
    std::lock_guard lock(mutex);
    work.swap(pending);
  }
  if (!work.empty()) Take(work);
}

void TermDisplay::Impl::Resize() {
  winsize size{};
  // A failed query or a size of zero leaves curses with the size it had.
  if (::ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // Everything again: after a stop and a continue the terminal shows nothing of the screen.
  clearok(curscr, TRUE);
}

void TermDisplay::Impl::HangUp() {
  inputLost = true;
  boxes.Close();
  boxes.ReleaseAll();
  if (hooks.quit) hooks.quit();
}

void TermDisplay::Impl::Step(std::chrono::milliseconds timeout) {
  if (ended) return;
  // Once the terminal has hung up only the wake pipe is watched.
  pollfd fds[2] = {{wakeRead, POLLIN, 0}, {inFd, POLLIN, 0}};
  // A negative timeout waits without limit; a long one is capped at 1 << 30 ms, about 12 days, so
  // that it fits poll's int.
  const int wait = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
  // A signal makes poll return -1 even with SA_RESTART. The checks on ready then skip both
  // descriptors, and a resize byte stays in the pipe for the next step.
  const int ready = ::poll(fds, inputLost ? 1 : 2, wait);
  bool resized = false;
  if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
    char bytes[64];
    const auto got = ::read(wakeRead, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) resized = resized || bytes[i] == ResizeByte;
  }
  {
    std::lock_guard lock(mutex);
    // Cleared after the pipe is read and before Flush. Work queued earlier is taken by that Flush;
    // work queued later finds the flag down and writes a new byte. Clearing it after Flush could
    // leave work waiting with no wake.
    woken = false;
  }
  if (hooks.wake) hooks.wake();
  if (resized) Resize();
  Flush();
  // Input is read before a hang-up is acted on, so keys that arrived with it still count. The
  // Flush before it lets keys meet the newest windows, and the one after it picks up what was
  // queued meanwhile.
  if (!inputLost && ready > 0 && (fds[1].revents & POLLIN) != 0) ReadKeys();
  if (!inputLost && ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) HangUp();
  Flush();
  Draw();
}

TermDisplay::TermDisplay(int in, int out, const char* type) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  // The display owns duplicates, numbered 3 or above and closed on exec, so closing them leaves
  // the caller's descriptors open.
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
  // The destructor does not run when a constructor throws, so everything opened so far is closed
  // here. fclose also closes the descriptor under its stream, hence one or the other, not both.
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
  // Reading a key must not block, because the waiting is done by poll in Step.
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
  // The first draw is the first step's: the frame comes up with the first window, in one update.
}

TermDisplay::~TermDisplay() {
  ReleaseWaiting();
  // End still draws on the screen and detaches the signal from the pipe, so it comes before the
  // screen, streams and pipe are released.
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
  impl.boxes.Close();
  {
    std::lock_guard lock(impl.mutex);
    impl.ended = true;
  }
  sigaction(SIGWINCH, &impl.savedResize, nullptr);
  resizeSignalFd = -1;
  // Curses calls act on the current screen, which is another display's if that one was opened
  // later.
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
    // Only the newest version waits: if 3, 4 and 5 arrive before a step, 5 alone is applied. A
    // closing already queued wins over any snapshot.
    if (!pending.snapshot || pending.snapshot->version < snapshot->version) pending.snapshot = std::move(snapshot);
    // One byte is enough for a whole batch; the flag stays up until Step lowers it.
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
  // One place more than the columns, for the terminator.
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

namespace {

// A cell's attributes as the screen holds them; none outside it.
attr_t AttributesAt(int line, int column) {
  cchar_t cell{};
  if (mvwin_wch(stdscr, line, column, &cell) == ERR) return 0;
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attributes = 0;
  short pair = 0;
  getcchar(&cell, text, &attributes, &pair, nullptr);
  return attributes;
}

}  // namespace

bool TermDisplay::Reversed(int line, int column) const { return (AttributesAt(line, column) & A_REVERSE) != 0; }

bool TermDisplay::Bold(int line, int column) const { return (AttributesAt(line, column) & A_BOLD) != 0; }

std::pair<int, int> TermDisplay::ColoursAt(int line, int column) const {
  cchar_t cell{};
  if (mvwin_wch(stdscr, line, column, &cell) == ERR) return {-1, -1};
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attributes = 0;
  short pair = 0;
  getcchar(&cell, text, &attributes, &pair, nullptr);
  // Pair 0 is the terminal's default colours, reported as -1, -1 just like a cell outside the
  // screen.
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

}  // namespace termdisplay
