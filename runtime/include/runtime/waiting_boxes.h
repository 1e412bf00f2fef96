// Message boxes that a display has up and a thread waits on: each is settled once, with its answer
// or with NoAnswer, and when the display can answer no more every one still waiting is released.
#pragma once

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/message.h"

namespace rt {

// What a waiting box holds for the thread that asked; a display's own box derives from it.
struct WaitingBox {
  std::promise<Buttons> answer;
  bool done = false;  // answered or released; under the WaitingBoxes' lock
};

// The boxes of one display, in the order they were asked. Any thread may call any member.
template <class Box>
class WaitingBoxes {
 public:
  // `releasedText`: the NoAnswer of a box that nobody can answer any more.
  explicit WaitingBoxes(std::string releasedText) : releasedText_(std::move(releasedText)) {}

  // Takes a box to wait on; false, and the box is not taken, once the boxes are closed.
  bool Add(std::shared_ptr<Box> box) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    boxes_.push_back(std::move(box));
    return true;
  }

  // Takes a box that the display's own thread answers in a nested loop: even once the boxes are
  // closed, since that loop still can.
  void AddHere(std::shared_ptr<Box> box) {
    std::lock_guard lock(mutex_);
    boxes_.push_back(std::move(box));
  }

  // Settles a box once: with `answer`, or with NoAnswer when it is empty. False when the box
  // was settled before, and this call changed nothing.
  bool Settle(const std::shared_ptr<Box>& box, std::optional<Buttons> answer) {
    {
      std::lock_guard lock(mutex_);
      if (box->done) return false;
      box->done = true;
      boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
    }
    if (answer) {
      box->answer.set_value(*answer);
    } else {
      box->answer.set_exception(std::make_exception_ptr(Refusal()));
    }
    return true;
  }

  bool Settled(const std::shared_ptr<Box>& box) const {
    std::lock_guard lock(mutex_);
    return box->done;
  }

  // Takes no more boxes; returns those still waiting, in the same step, so that none comes
  // between.
  std::vector<std::shared_ptr<Box>> Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    return boxes_;
  }

  // Settles every box still waiting with NoAnswer; returns them, for the display to take them
  // off the screen.
  std::vector<std::shared_ptr<Box>> ReleaseAll() {
    auto waiting = Waiting();
    for (const auto& box : waiting) Settle(box, std::nullopt);
    return waiting;
  }

  std::vector<std::shared_ptr<Box>> Waiting() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

  // The box asked last, which shows on top; null when none waits.
  std::shared_ptr<Box> Last() const {
    std::lock_guard lock(mutex_);
    return boxes_.empty() ? nullptr : boxes_.back();
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return boxes_.size();
  }

  // What a thread gets when its box cannot be answered.
  NoAnswer Refusal() const { return NoAnswer(releasedText_); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Box>> boxes_;
  bool closed_ = false;
  const std::string releasedText_;
};

}  // namespace rt
