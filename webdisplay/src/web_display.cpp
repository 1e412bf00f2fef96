/*
 * Keeps the page in step with the program's windows and message boxes, and turns the page's
 * messages into input for them. Show and Closed leave a window's newest state under a mutex and
 * wake the loop. Step runs the network handlers and then Process, which takes in that state,
 * handles the page's messages and publishes what the page has not had. Ask holds its caller until
 * a box is answered, running Step itself when called on the display's own thread. Phase, status
 * and procedures are changed without a lock, so they must be set on the thread that runs Step.
 */
#include "webdisplay/web_display.h"

#include <sodium.h>

#include <algorithm>
#include <future>
#include <iostream>

#include "runtime/keys.h"
#include "web_impl.h"

namespace webdisplay {

namespace {

// The letter after the first single "&", upper case; 0 when none.
char Accelerator(const std::string& text) {
  // "A && &b" gives 'B': the doubled sign is skipped as a pair. A "&" at the very end has nothing
  // after it and counts for nothing. Characters outside a to z come back unchanged.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = text[i + 1];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

}  // namespace

// The page has nothing yet (a new connection): everything as it stands.
void WebDisplay::Impl::SendAll() {
  // Nothing is sent here. Forgetting what the last page had makes the next Publish find every
  // window new and every waiting box unsent.
  sent.clear();
  boxesShown.clear();
  activeSent = 0;
  frameDirty = true;
  for (const auto& box : boxes.Waiting()) box->sent = false;
}

void WebDisplay::Impl::Flush() {
  std::map<rt::WindowId, Pending> work;
  {
    // The lock covers just the swap, so threads in Show or Closed do not wait for the work below.
    std::lock_guard lock(mutex);
    work.swap(pending);
  }
  for (auto& [id, item] : work) {
    if (item.closed) {
      windows.erase(id);
      recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
      // Publish tells the page, and only if the page ever had this window.
      closedToSend.insert(id);
      continue;
    }
    auto [found, fresh] = windows.try_emplace(id);
    WindowState& state = found->second;
    // Read before the snapshot is replaced, to notice below a window that has just become visible.
    const bool wasVisible = state.shot && !state.shot->hidden;
    // Snapshots may arrive out of order; one that is not newer than the present one is dropped.
    if (state.shot && item.snapshot->version <= state.shot->version) continue;
    state.shot = std::move(item.snapshot);
    state.sentTexts.Answered(*state.shot);
    // The program's focus is taken only when it changes. If snapshots say 3 and the page moved to
    // 5, another snapshot with 3 leaves 5 in place, while one with 7 moves it to 7.
    if (state.shot->focus != state.seenFocus) {
      state.seenFocus = state.shot->focus;
      state.focus = state.shot->focus;
    }
    // A window that comes up with nothing focused gives the focus to its first control that takes
    // it, as a desktop window does.
    if (fresh && Takes(state, state.focus) == nullptr) {
      for (const auto& control : state.shot->controls) {
        if (Takes(state, control.layout.no) == nullptr) continue;
        state.focus = control.layout.no;
        // The window is told as well, so that the program and the page agree on the focus.
        rt::Input::Focus(id, control.layout.no);
        break;
      }
    }
    if (!state.shot->hidden && !wasVisible) Activate(id);
  }
}

void WebDisplay::Impl::Publish() {
  // With no page, the marks and lists below stay as they are until one connects.
  if (!PageOpen()) return;
  if (frameDirty) {
    frameDirty = false;
    const char* name = phase == Phase::Login ? "login" : phase == Phase::Running ? "run" : "end";
    Json list = Json::array();
    for (const auto& [number, procedure] : procedures) list.push_back({{"thread", number}, {"name", procedure}});
    Send({{"t", "frame"}, {"phase", name}, {"text", phaseText}, {"status", status}, {"procedures", list},
          {"product", options.product}});
  }
  if (loginAnswer) {
    Send(*loginAnswer);
    loginAnswer.reset();
  }
  for (const auto id : closedToSend) {
    if (sent.erase(id) > 0) Send({{"t", "closed"}, {"w", id}});
  }
  closedToSend.clear();
  for (auto& [id, state] : windows) {
    auto& had = sent[id];
    // `had` is null for a window this page has not seen, so it goes out whole. A move of the focus
    // alone also sends the window again, though its version is the same.
    if (had && had->version == state.shot->version && state.focusSent == state.focus) continue;
    Json shot = WindowJson(*state.shot, had.get(), &state.sentTexts);
    shot["focus"] = state.focus;
    Send(shot);
    had = state.shot;
    state.focusSent = state.focus;
  }
  // Sent after the windows, so the page already knows the window that is named active.
  const auto active = Active();
  if (active != activeSent) {
    activeSent = active;
    Send({{"t", "active"}, {"w", active}});
  }
  const auto now = boxes.Waiting();
  std::set<std::uint64_t> live;
  for (const auto& box : now) {
    live.insert(box->id);
    // BoxKey clears this mark when another button becomes the current one, and the box then goes
    // out again under the same number.
    if (box->sent) continue;
    box->sent = true;
    boxesShown.insert(box->id);
    Json buttons = Json::array();
    for (const auto button : box->offered) {
      for (const auto& text : rt::BoxButtons) {
        if (text.button == button) buttons.push_back({{"b", button}, {"text", text.text}});
      }
    }
    const char* icon = "none";
    switch (box->request.icon) {
      case rt::Icon::Information: icon = "information"; break;
      case rt::Icon::Exclamation: icon = "exclamation"; break;
      case rt::Icon::Question: icon = "question"; break;
      case rt::Icon::Hand: icon = "hand"; break;
      case rt::Icon::None: break;
    }
    Send({{"t", "box"}, {"b", box->id}, {"caption", box->request.caption}, {"text", box->request.text},
          {"icon", icon}, {"buttons", buttons}, {"current", box->offered[box->current]}, {"w", box->request.window}});
  }
  // Boxes the page was shown that no longer wait, whoever settled them, are taken off it.
  for (auto it = boxesShown.begin(); it != boxesShown.end();) {
    if (live.count(*it) == 0) {
      Send({{"t", "boxdone"}, {"b", *it}});
      it = boxesShown.erase(it);
    } else {
      ++it;
    }
  }
}

// Null when the box is already settled, as when the page's answer crosses with another.
std::shared_ptr<Box> WebDisplay::Impl::FindBox(std::uint64_t id) const {
  for (const auto& box : boxes.Waiting()) {
    if (box->id == id) return box;
  }
  return nullptr;
}

void WebDisplay::Impl::BoxKey(std::uint64_t id, rt::KeyCode key) {
  const auto box = FindBox(id);
  if (!box) return;
  const auto marked = box->current;
  // A key either answers the box or just moves the mark between its buttons; a move sends the box
  // again, and any other key changes nothing.
  if (const auto answer = rt::BoxKey(*box, key)) {
    boxes.Settle(box, *answer);
  } else if (box->current != marked) {
    box->sent = false;
  }
}

bool WebDisplay::Impl::AcceleratorKey(WindowState& state, rt::KeyCode letter) {
  const auto& controls = state.shot->controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto& control = controls[i];
    // The first reachable control with the letter wins, in the snapshot's order. Accelerator gives
    // upper case, so `letter` must be upper case too.
    if (!Reachable(state, control) || Accelerator(control.text) != static_cast<char>(letter)) continue;
    switch (control.layout.kind) {
      case rt::ControlKind::Button:
        rt::Input::Press(state.shot->id, control.layout.no);
        return true;
      case rt::ControlKind::Check:
        rt::Input::Check(state.shot->id, control.layout.no, control.value != "1");
        return true;
      case rt::ControlKind::Prompt:
        // A prompt takes no input itself: its letter moves the focus to the next control after it
        // that can have it. If there is none, the key still counts as used.
        for (std::size_t next = i + 1; next < controls.size(); ++next) {
          if (Takes(state, controls[next].layout.no) != nullptr) {
            state.focus = controls[next].layout.no;
            rt::Input::Focus(state.shot->id, state.focus);
            return true;
          }
        }
        return true;
      // Leaves the switch, not the loop: another control further on may carry the same letter.
      default:
        break;
    }
  }
  return false;
}

// A key typed on the page, on control `field` of `window` (0: the window): the same table as the
// other displays. The frame's keys first, then the window's alerted keys, accelerators, Esc, and
// what the focused control does with it; a list's keys go to the window as they are.
void WebDisplay::Impl::Key(rt::WindowId window, rt::FieldNo field, rt::KeyCode key) {
  switch (key) {
    case rt::Key::F2:
      if (hooks.showMenu) hooks.showMenu();
      return;
    case rt::Key::F10:
      if (hooks.quit) hooks.quit();
      return;
    case rt::Key::F4:
    case rt::Key::Alt | rt::Key::F4:
      if (Visible(window)) rt::Input::Close(window);
      return;
    default:
      break;
  }
  WindowState* state = Find(window);
  if (state == nullptr || state->shot->hidden) return;
  Activate(window);
  const rt::WindowSnapshot& shot = *state->shot;
  const auto* focused = field != 0 ? Takes(*state, field) : nullptr;
  // The page may have moved its focus without a message of its own; the key's field puts that
  // right before the key is acted on.
  if (focused != nullptr && state->focus != field) {
    state->focus = field;
    rt::Input::Focus(window, field);
  }
  if (std::find(shot.alerts.begin(), shot.alerts.end(), key) != shot.alerts.end()) {
    // An alerted key pressed on a list is sent with its field, so the window learns which list it
    // came from.
    if (focused != nullptr && focused->layout.kind == rt::ControlKind::List) {
      rt::Input::KeyOn(window, field, key);
    } else {
      rt::Input::Key(window, key);
    }
    return;
  }
  // Alt with a code below 0x80 is tried as an accelerator. If no control answers to it, the key
  // goes on to the rules below.
  if ((key & rt::Key::Alt) != 0 && (key & ~rt::Key::Alt) < 0x80 && AcceleratorKey(*state, key & 0x7F)) return;
  // Esc is every window's close key: the window's thread decides, as with the close box.
  if (key == rt::Key::Esc) {
    rt::Input::Close(window);
    return;
  }
  if (focused == nullptr) return;
  switch (focused->layout.kind) {
    case rt::ControlKind::Button:
      if (key == rt::Key::Enter || key == rt::Key::Space) rt::Input::Press(window, field);
      break;
    case rt::ControlKind::Check:
      if (key == rt::Key::Space) rt::Input::Check(window, field, focused->value != "1");
      break;
    case rt::ControlKind::List:
      if ((key & (rt::Key::Alt | rt::Key::Ctrl)) == 0) rt::Input::KeyOn(window, field, key);
      break;
    default:
      break;
  }
}

void WebDisplay::Impl::Handle(ClientMessage& message) {
  using Kind = ClientMessage::Kind;
  // A login comes before the session runs, so it is handled ahead of the phase check. The password
  // is wiped whether or not the hook was called.
  if (message.kind == Kind::Login) {
    if (phase != Phase::Login || !hooks.login) {
      sodium_memzero(message.text.data(), message.text.size());
      return;
    }
    const auto refused = hooks.login(message.user, message.text);
    sodium_memzero(message.text.data(), message.text.size());
    // The hook may have called LoginRefused, whose answer also carries `left`; the plain refusal
    // does not overwrite it.
    if (!refused) loginAnswer = Json{{"t", "login"}, {"ok", true}};
    else if (!loginAnswer) loginAnswer = Json{{"t", "login"}, {"ok", false}, {"error", *refused}};
    return;
  }
  if (phase != Phase::Running) return;
  switch (message.kind) {
    case Kind::Answer: {
      const auto box = FindBox(message.box);
      if (!box) return;
      // Button 0 stands for closing the box without choosing, and Dismissed picks the answer. A
      // button the box does not offer is ignored, and the box goes on waiting.
      if (message.button == 0) {
        boxes.Settle(box, rt::Dismissed(*box));
      } else if (rt::Offers(*box, message.button)) {
        boxes.Settle(box, message.button);
      }
      return;
    }
    case Kind::BoxKey:
      BoxKey(message.box, message.key);
      return;
    case Kind::ShowMenu:
      if (hooks.showMenu) hooks.showMenu();
      return;
    case Kind::Quit:
      if (hooks.quit) hooks.quit();
      return;
    default:
      break;
  }
  // While a box is up it takes the page's input; the windows wait.
  if (boxes.Count() != 0) return;
  if (message.kind == Kind::Key) {
    Key(message.window, message.field, message.key);
    return;
  }
  WindowState* state = Find(message.window);
  if (state == nullptr || state->shot->hidden) return;
  Activate(message.window);
  const rt::WindowId id = message.window;
  if (message.kind == Kind::Close) {
    rt::Input::Close(id);
    return;
  }
  // The page can lag behind the program, so the control is looked up again and each case checks
  // its kind; a message that no longer fits is dropped.
  const auto* control = Takes(*state, message.field);
  const bool list = control != nullptr && control->layout.kind == rt::ControlKind::List;
  switch (message.kind) {
    case Kind::Focus:
      if (control != nullptr && state->focus != message.field) {
        state->focus = message.field;
        rt::Input::Focus(id, message.field);
      }
      break;
    case Kind::Press:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Button) rt::Input::Press(id, message.field);
      break;
    case Kind::Type:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Entry) {
        // The input call comes first because the next line moves the text away; the number it
        // returns is stored with the text.
        const std::uint64_t number = rt::Input::Type(id, message.field, message.text);
        state->sentTexts.Sent(*state->shot, message.field, std::move(message.text), number);
      }
      break;
    case Kind::Check:
      if (control != nullptr && control->layout.kind == rt::ControlKind::Check) {
        rt::Input::Check(id, message.field, message.flag);
      }
      break;
    case Kind::Highlight:
      if (list) rt::Input::Highlight(id, message.field, message.row);
      break;
    case Kind::Choose:
      if (list) rt::Input::Choose(id, message.field, message.row);
      break;
    case Kind::Expand:
      if (list) rt::Input::ExpandNode(id, message.field, message.row);
      break;
    case Kind::Collapse:
      if (list) rt::Input::CollapseNode(id, message.field, message.row);
      break;
    default:
      break;
  }
}

void WebDisplay::Impl::Process() {
  if (woken) {
    // Cleared before the hook, which may itself call Ask and so run Step and Process again inside
    // this one.
    woken = false;
    if (hooks.wake) hooks.wake();
  }
  // New window states go in before the page's messages, so that input is judged against the
  // windows as they now stand.
  Flush();
  while (!messages.empty()) {
    // Taken off the queue before it is handled: a nested Step from a hook would otherwise handle
    // it a second time.
    ClientMessage message = std::move(messages.front());
    messages.pop_front();
    Handle(message);
  }
  Publish();
}

void WebDisplay::SetHooks(Hooks hooks) { impl_->hooks = std::move(hooks); }

void WebDisplay::Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) {
  if (!snapshot) return;
  {
    std::lock_guard lock(impl_->mutex);
    // The id is read before the snapshot is moved. Each window has one entry, so of several calls
    // between two Steps the last one counts, be it Show or Closed.
    auto& item = impl_->pending[snapshot->id];
    item.snapshot = std::move(snapshot);
    item.closed = false;
  }
  Wake();
}

void WebDisplay::Closed(rt::WindowId window) {
  {
    std::lock_guard lock(impl_->mutex);
    auto& item = impl_->pending[window];
    item.snapshot.reset();
    item.closed = true;
  }
  Wake();
}

rt::Buttons WebDisplay::Ask(const rt::MessageRequest& request) {
  auto box = std::make_shared<Box>();
  box->id = impl_->nextBox++;
  box->request = request;
  static_cast<rt::BoxChoice&>(*box) = rt::Offered(request.buttons, request.defaultButton);
  // Taken before the box is added, because from then on another thread may settle it.
  auto answer = box->answer.get_future();
  if (!impl_->boxes.Add(box)) throw impl_->boxes.Refusal();
  // On the display's own thread a plain wait would stop the very loop that brings the answer, so
  // Step runs until the answer is there. Any other thread wakes the loop and blocks.
  if (impl_->OnThread()) {
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) Step(std::chrono::milliseconds(100));
  } else {
    Wake();
  }
  return answer.get();
}

void WebDisplay::ReleaseWaiting() {
  impl_->boxes.ReleaseAll();
  Wake();
}

void WebDisplay::Wake() {
  // Many calls before the loop gets round to it post a single handler. The handler clears the
  // flag, so a later call posts again.
  if (impl_->wakeQueued.exchange(true)) return;
  net::post(impl_->io, [impl = impl_.get()] {
    impl->wakeQueued = false;
    impl->woken = true;
  });
}

void WebDisplay::StopAnswering() {
  // Closed before the waiting boxes are released, so that no new one slips in between.
  impl_->boxes.Close();
  ReleaseWaiting();
}

void WebDisplay::Step(std::chrono::milliseconds timeout) {
  // A context that ran out of work stays stopped, and running it would return at once.
  if (impl_->io.stopped()) impl_->io.restart();
  // A negative timeout waits for a handler without limit. Whatever else is ready then runs too, so
  // that one Process serves them all.
  if (timeout.count() < 0) {
    impl_->io.run_one();
  } else {
    impl_->io.run_one_for(timeout);
  }
  impl_->io.poll();
  impl_->Process();
}

void WebDisplay::SetPhase(Phase phase, std::string text) {
  // No wake-up here: the new phase reaches the page at the next Publish, as status and procedures
  // do.
  impl_->phase = phase;
  impl_->phaseText = std::move(text);
  impl_->frameDirty = true;
}

void WebDisplay::LoginRefused(std::string text, int left) {
  impl_->loginAnswer = Json{{"t", "login"}, {"ok", false}, {"error", std::move(text)}, {"left", left}};
}

void WebDisplay::SetStatus(std::string text) {
  // An unchanged text does not mark the frame, so callers may set it as often as they like without
  // sending anything.
  if (impl_->status == text) return;
  impl_->status = std::move(text);
  impl_->frameDirty = true;
}

void WebDisplay::SetProcedures(std::vector<std::pair<long, std::string>> procedures) {
  if (impl_->procedures == procedures) return;
  impl_->procedures = std::move(procedures);
  impl_->frameDirty = true;
}

std::size_t WebDisplay::OpenBoxes() const { return impl_->boxes.Count(); }

}  // namespace webdisplay
