// A display with no screen. It keeps each window's latest snapshot, lets a test or a script act as
// the user, and answers message boxes from a script; a box that nobody scripted fails loudly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/display.h"

namespace rt {

class HeadlessDisplay final : public Display {
 public:
  using Snapshot = std::shared_ptr<const WindowSnapshot>;
  using Predicate = std::function<bool(const WindowSnapshot&)>;
  static constexpr std::chrono::milliseconds DefaultWait{10000};

  void Show(Snapshot snapshot) override;
  void Closed(WindowId window) override;
  Buttons Ask(const MessageRequest& request) override;
  void ReleaseWaiting() override {}  // a headless box never waits: it is answered or throws
  void KeyNotTaken(WindowId window, FieldNo field, KeyCode key) override;

  struct KeyNotTakenRecord {
    WindowId window = 0;
    FieldNo field = 0;
    KeyCode key = Key::None;
    friend bool operator==(const KeyNotTakenRecord&, const KeyNotTakenRecord&) = default;
  };
  // Every key typed that nothing took, in order.
  std::vector<KeyNotTakenRecord> KeysNotTaken() const;

  // --- what the screen shows
  Snapshot Latest(WindowId window) const;
  std::vector<Snapshot> OpenWindows() const;
  bool IsOpen(WindowId window) const;

  // --- bounded waits; an empty result means the wait ran out
  // The first open window whose latest snapshot satisfies `match`.
  Snapshot WaitFor(const Predicate& match, std::chrono::milliseconds timeout = DefaultWait);
  Snapshot WaitForCaption(const std::string& caption, std::chrono::milliseconds timeout = DefaultWait);
  // The window's latest snapshot once it satisfies `match`.
  Snapshot WaitUntil(WindowId window, const Predicate& match, std::chrono::milliseconds timeout = DefaultWait);
  // A snapshot newer than `version`.
  Snapshot WaitForChange(WindowId window, std::uint64_t version, std::chrono::milliseconds timeout = DefaultWait);
  bool WaitForClosed(WindowId window, std::chrono::milliseconds timeout = DefaultWait);

  // --- acting as the user (see rt::Input)
  void Press(WindowId window, FieldNo field) { Input::Press(window, field); }
  void Type(WindowId window, FieldNo field, std::string text) { Input::Type(window, field, std::move(text)); }
  void Check(WindowId window, FieldNo field, bool checked) { Input::Check(window, field, checked); }
  void Highlight(WindowId window, FieldNo list, long row) { Input::Highlight(window, list, row); }
  void Choose(WindowId window, FieldNo list, long row) { Input::Choose(window, list, row); }
  void PressKey(WindowId window, KeyCode key) { Input::Key(window, key); }
  void KeyOn(WindowId window, FieldNo field, KeyCode key) { Input::KeyOn(window, field, key); }
  void ExpandNode(WindowId window, FieldNo list, long row) { Input::ExpandNode(window, list, row); }
  void CollapseNode(WindowId window, FieldNo list, long row) { Input::CollapseNode(window, list, row); }
  void Resize(WindowId window, int width, int height) { Input::Resize(window, width, height); }
  void Close(WindowId window) { Input::Close(window); }

  // --- message boxes
  // The next unanswered box gets `answer`; answers are used in the order scripted.
  void ScriptAnswer(Buttons answer);
  // Every box asked so far, in order, answered or not; registered secrets in their texts are masked.
  std::vector<MessageRequest> Messages() const;
  // Waits until at least `count` boxes have been asked; returns the `count`-th.
  std::optional<MessageRequest> WaitForMessage(std::size_t count, std::chrono::milliseconds timeout = DefaultWait);
  // Boxes that were asked with no answer scripted: each also threw NoAnswer in the asking thread.
  std::vector<MessageRequest> Unanswered() const;

  // A readable rendering of a window's latest snapshot, for logs and demonstrations; registered
  // secrets are masked, and a secret entry shows no value.
  static std::string Render(const WindowSnapshot& snapshot);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<WindowId, Snapshot> windows_;
  std::deque<Buttons> script_;
  std::vector<MessageRequest> asked_;
  std::vector<MessageRequest> unanswered_;
  std::vector<KeyNotTakenRecord> notTaken_;
};

}  // namespace rt
