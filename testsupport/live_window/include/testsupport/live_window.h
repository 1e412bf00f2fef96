// A real runtime window on a thread of its own, for driving the display as a user would: it
// records every event its thread takes, runs the test's changes on that thread, and opens or
// closes a tree's node as a menu does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/window.h"

namespace testsupport {

struct Seen {
  rt::EventCode code = 0;
  rt::FieldNo field = 0;
  rt::KeyCode key = rt::Key::None;
  rt::ScreenInput input;
};

class LiveWindow {
 public:
  using Change = std::function<void(rt::Window&, std::vector<rt::ListRow>&)>;

  // `list` shows `rows`; a node event on it opens or closes the node, as a menu's tree does.
  LiveWindow(rt::WindowLayout layout, rt::FieldNo list = 0, std::vector<rt::ListRow> rows = {},
             std::vector<rt::KeyCode> alerts = {});
  ~LiveWindow();
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  rt::WindowId Id() const { return id_; }
  // Runs `change` on the window's thread, then redraws.
  void Do(Change change);
  // The first event seen (from the start) that satisfies `match`, if there is one yet.
  std::optional<Seen> FirstEvent(const std::function<bool(const Seen&)>& match) const;
  std::vector<Seen> Events() const;

 private:
  void Body(rt::WindowLayout layout, rt::FieldNo list, std::vector<rt::ListRow> rows, std::vector<rt::KeyCode> alerts);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  rt::WindowId id_ = 0;
  rt::ThreadNumber thread_ = 0;
  std::deque<Change> changes_;
  std::vector<Seen> seen_;
};

}  // namespace testsupport
