// What a headless run writes and watches: the JSON lines, numbered and written whole; the count
// of changes that the waits of 'esperar' watch; runs of thread numbers; and the headless display
// that writes every box and its answer as it is asked.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "classlib/whole_file.h"
#include "closing.h"
#include "json_output.h"
#include "runtime/display.h"
#include "runtime/headless_display.h"

namespace host::recording {

using json::Object;

// Standard output: each line numbered and written whole, when its event happens, from whichever
// thread it happens on.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  void Emit(const Object& object) { Write(json::Line(object)); }
  // `line` from json::Line, without its number.
  void Write(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    auto numbered = json::Numbered(line, ++sequence_);
    numbered += '\n';
    errno = 0;
    out_.write(numbered.data(), static_cast<std::streamsize>(numbered.size()));
    out_.flush();
    if (!out_) {
      // A line that did not get out is lost data: the run ends with an error, never as a success.
      failed_ = true;
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Why a line could not be written, once one could not.
  std::optional<std::string> Failure() const {
    std::lock_guard lock(mutex_);
    if (!failed_) return std::nullopt;
    return "no se pudo escribir la linea " + std::to_string(sequence_) + " en la salida estandar (" +
           wholefile::SystemReason(error_) + ")";
  }

 private:
  mutable std::mutex mutex_;
  bool failed_ = false;
  int error_ = 0;
  std::ostream& out_;
  long sequence_ = 0;
};

// A count that grows whenever a window shows or closes or a thread starts or ends, for the waits
// of 'esperar'. A wait also ends at once when a request to close comes: it watches the signals'
// descriptor beside its own.
class Changes {
 public:
  Changes() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Changes() {
    if (wake_ >= 0) ::close(wake_);
  }
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  void Note() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    const std::uint64_t one = 1;
    while (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  unsigned long Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  enum class Outcome { Changed, TimedOut, Closing };
  // Until the count moves past `seen`, `deadline` passes or a request to close comes.
  Outcome WaitPast(unsigned long seen, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (Generation() != seen) return Outcome::Changed;
      if (closing::Requested()) return Outcome::Closing;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Outcome::TimedOut;
      pollfd waits[2] = {{wake_, POLLIN, 0}, {closing::Fd(), POLLIN, 0}};
      const int timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
      if (::poll(waits, 2, timeout) > 0 && (waits[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
      }
    }
  }

 private:
  mutable std::mutex mutex_;
  unsigned long generation_ = 0;
  int wake_;
};

// A set of thread numbers kept as runs of consecutive numbers: the threads of a run start in
// order, so however many start, it holds a run or two.
class NumberRanges {
 public:
  void Add(rt::ThreadNumber n) {
    auto next = runs_.upper_bound(n);  // the first run that begins after n
    if (next != runs_.begin()) {
      auto before = std::prev(next);
      if (n <= before->second) return;
      if (n == before->second + 1) {
        before->second = n;
        if (next != runs_.end() && next->first == n + 1) {
          before->second = next->second;
          runs_.erase(next);
        }
        return;
      }
    }
    if (next != runs_.end() && next->first == n + 1) {
      const auto last = next->second;
      runs_.erase(next);
      runs_.emplace(n, last);
      return;
    }
    runs_.emplace(n, n);
  }
  bool Contains(rt::ThreadNumber n) const {
    auto next = runs_.upper_bound(n);
    return next != runs_.begin() && n <= std::prev(next)->second;
  }

 private:
  std::map<rt::ThreadNumber, rt::ThreadNumber> runs_;  // first number of a run, its last
};

// The headless display, with every box and its answer written as it is asked.
class RecordingDisplay final : public rt::Display {
 public:
  RecordingDisplay(Output& out, Changes& changes, std::function<void(const rt::WindowSnapshot&)> shown)
      : out_(out), changes_(changes), shown_(std::move(shown)) {}

  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override {
    const auto thread = snapshot->thread;
    inner.Show(snapshot);
    if (shown_) shown_(*snapshot);
    {
      std::lock_guard lock(mutex_);
      showed_.insert(thread);
    }
    changes_.Note();
  }
  void Closed(rt::WindowId window) override {
    inner.Closed(window);
    changes_.Note();
  }
  rt::Buttons Ask(const rt::MessageRequest& request) override {
    try {
      const auto answer = inner.Ask(request);
      answered_.fetch_add(1);
      out_.Emit(json::Message(request, answer));
      return answer;
    } catch (const rt::NoAnswer&) {
      out_.Emit(json::Message(request, std::nullopt));
      std::lock_guard lock(mutex_);
      unanswered_.push_back(request);
      throw;
    }
  }
  void ReleaseWaiting() override { inner.ReleaseWaiting(); }
  void KeyNotTaken(rt::WindowId window, rt::FieldNo field, rt::KeyCode key) override {
    std::lock_guard lock(mutex_);
    notTaken_.push_back({window, field, key});
  }

  struct RefusedKey {
    rt::WindowId window;
    rt::FieldNo field;
    rt::KeyCode key;
  };
  std::vector<RefusedKey> TakeNotTaken() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(notTaken_);
    notTaken_.clear();
    return taken;
  }

  std::vector<rt::MessageRequest> TakeUnanswered() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(unanswered_);
    unanswered_.clear();
    return taken;
  }
  long Answered() const { return answered_.load(); }
  // Whether a window of `thread` was ever shown.
  bool Showed(rt::ThreadNumber thread) const {
    std::lock_guard lock(mutex_);
    return showed_.count(thread) != 0;
  }
  // Forgets an ended thread, so that what is kept does not grow with every launch.
  void Forget(rt::ThreadNumber thread) {
    std::lock_guard lock(mutex_);
    showed_.erase(thread);
  }

  rt::HeadlessDisplay inner;

 private:
  Output& out_;
  Changes& changes_;
  std::function<void(const rt::WindowSnapshot&)> shown_;
  mutable std::mutex mutex_;
  std::vector<rt::MessageRequest> unanswered_;
  std::vector<RefusedKey> notTaken_;
  std::set<rt::ThreadNumber> showed_;
  std::atomic<long> answered_{0};
};

}  // namespace host::recording
