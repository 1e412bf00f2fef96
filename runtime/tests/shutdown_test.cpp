/*
 * Checks that a shutdown ends threads held by open windows or unanswered boxes, and that it
 * reports and returns those that do not end in time. The fixture installs a display whose boxes
 * block until released and collects the faults reported meanwhile. Where threads have to be stuck
 * first, the test waits for their signal before it calls Shutdown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/display.h"
#include "runtime/message.h"
#include "runtime/threads.h"
#include "runtime/window.h"

namespace {

using namespace std::chrono_literals;

rt::WindowLayout Layout(const char* name) {
  return rt::WindowLayout{.name = name, .caption = name, .at = {0, 0, 100, 50}};
}

// A display whose boxes wait until they are released, as a desktop's do while nobody answers.
class WaitingDisplay final : public rt::Display {
 public:
  void Show(std::shared_ptr<const rt::WindowSnapshot>) override {}
  void Closed(rt::WindowId) override {}
  rt::Buttons Ask(const rt::MessageRequest&) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    // Read under the lock before waiting, so a release ends the boxes waiting at that moment,
    // while one asked later waits for the next release. If it reads 0 here, ReleaseWaiting makes
    // it 1 and the wait ends; a spurious wakeup finds 0 and goes on waiting.
    const auto generation = generation_;
    changed_.wait(lock, [&] { return generation_ != generation; });
    --waiting_;
    // A released box has no button to return, so the thread that asked gets an exception.
    throw rt::NoAnswer("sin respuesta");
  }
  void ReleaseWaiting() override {
    std::lock_guard lock(mutex_);
    ++generation_;
    changed_.notify_all();
  }
  bool WaitForAsking(int count) {
    std::unique_lock lock(mutex_);
    // The limit turns a box that never appears into a failed assertion instead of a test that
    // hangs.
    return changed_.wait_for(lock, 10s, [&] { return waiting_ == count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int generation_ = 0;
};

struct Faults {
  std::mutex mutex;
  std::vector<std::pair<rt::ThreadNumber, std::string>> reported;
};

class Shutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::SetDisplay(display);
    // The callback holds its own shared pointer, so the list lives as long as the callback does.
    // The mutex is there because reports may come from a thread other than the one reading them.
    reports = rt::SubscribeFaults([faults = faults](rt::ThreadNumber thread, std::string_view what) {
      std::lock_guard lock(faults->mutex);
      faults->reported.emplace_back(thread, what);
    });
  }
  void TearDown() override {
    reports.Release();
    rt::SetDisplay(nullptr);
  }
  rt::Subscription reports;
  std::vector<std::pair<rt::ThreadNumber, std::string>> Reported() {
    std::lock_guard lock(faults->mutex);
    return faults->reported;
  }

  std::shared_ptr<WaitingDisplay> display = std::make_shared<WaitingDisplay>();
  std::shared_ptr<Faults> faults = std::make_shared<Faults>();
};

// Threads that stand for options still open when the user quits.
struct Option {
  const char* what;
  void (*body)(std::promise<void>&);
};

void OneWindow(std::promise<void>& ready) {
  rt::Window window(Layout("Opcion001"));
  window.Open();
  // Signalled only after Open, so the test cannot ask for the shutdown before there is a window to
  // close.
  ready.set_value();
  rt::RunUntilClosed(window);
}

void NestedWindows(std::promise<void>& ready) {
  rt::Window outer(Layout("Opcion002"));
  outer.Open();
  rt::Window inner(Layout("Opcion003"));
  inner.Open();
  ready.set_value();
  // The outer window's loop starts only once the inner one has closed, so both have to be closed
  // for the thread to end.
  rt::RunUntilClosed(inner);
  rt::RunUntilClosed(outer);
}

// Closing the first window opens another (a confirmation), which must be asked too.
void WindowAfterWindow(std::promise<void>& ready) {
  {
    rt::Window first(Layout("Opcion004"));
    first.Open();
    ready.set_value();
    rt::RunUntilClosed(first);
  }
  rt::Window second(Layout("Opcion005"));
  // Reached only after the first window is closed, that is, with the shutdown already under way;
  // asking each window just once at the start would leave this one open.
  rt::RunUntilClosed(second);
}

void WaitingOnABox(std::promise<void>& ready) {
  rt::Window window(Layout("Opcion006"));
  window.Open();
  ready.set_value();
  // The exception ends only the question. The thread goes on to its window, which has to be closed
  // as well.
  try {
    rt::Message("¿Guardar los cambios?", "Opcion", rt::Icon::Question, rt::Button::Yes | rt::Button::No);
  } catch (const rt::NoAnswer&) {
  }
  rt::RunUntilClosed(window);
}

TEST_F(Shutdown, EndsOptionThreadsWithTheirWindowsStillOpen) {
  const Option options[] = {
      {"one window", &OneWindow},
      {"nested windows", &NestedWindows},
      {"a window after a window", &WindowAfterWindow},
      {"waiting on a box", &WaitingOnABox},
  };
  std::vector<rt::ThreadNumber> threads;
  for (const auto& option : options) {
    // Shared with the thread, which may still be inside set_value when this turn of the loop ends.
    auto ready = std::make_shared<std::promise<void>>();
    auto opened = ready->get_future();
    threads.push_back(rt::Start([ready, body = option.body] { body(*ready); }, 25000));
    ASSERT_NE(threads.back(), 0) << option.what;
    ASSERT_EQ(opened.wait_for(10s), std::future_status::ready) << option.what;
  }
  // The fourth thread signals before it asks its question, so this waits until it is really
  // blocked in Ask.
  ASSERT_TRUE(display->WaitForAsking(1));

  EXPECT_EQ(rt::Shutdown(10s), std::vector<rt::ThreadNumber>{});
  for (std::size_t i = 0; i < threads.size(); ++i) {
    EXPECT_FALSE(rt::IsRunning(threads[i])) << options[i].what;
  }
  EXPECT_EQ(Reported(), (std::vector<std::pair<rt::ThreadNumber, std::string>>{}));
}

TEST_F(Shutdown, ReportsAndReturnsTheThreadsThatDoNotEnd) {
  std::promise<void> release;
  // A shared future can be copied into the thread's closure, which has to be copyable if it is
  // stored in a std::function.
  auto released = release.get_future().share();
  // No window and no box: nothing the shutdown asks reaches it.
  const auto stubborn = rt::Start([released] { released.wait(); }, 0);
  const auto willing = rt::Start([] {
    rt::Window window(Layout("Opcion007"));
    rt::RunUntilClosed(window);
  }, 0);

  // Kept short because the stubborn thread is certain to use up the whole limit.
  EXPECT_EQ(rt::Shutdown(100ms), std::vector<rt::ThreadNumber>{stubborn});
  EXPECT_TRUE(rt::WaitForEnd(willing, 10s));
  const auto reported = Reported();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].first, stubborn);
  EXPECT_EQ(reported[0].second, "el hilo sigue en marcha tras el cierre del sistema");

  // Lets the thread finish, so that it does not run on into the next test.
  release.set_value();
  EXPECT_TRUE(rt::WaitForEnd(stubborn, 10s));
}

TEST_F(Shutdown, DoesNotWaitForTheThreadThatAsks) {
  std::promise<std::vector<rt::ThreadNumber>> result;
  auto left = result.get_future();
  // If Shutdown counted its own caller, it would wait for itself until the limit and then return
  // that thread as one left running.
  const auto asking = rt::Start([&result] { result.set_value(rt::Shutdown(10s)); }, 0);
  ASSERT_EQ(left.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(left.get(), std::vector<rt::ThreadNumber>{});
  // The thread refers to the local promise, so it must have ended before the test returns.
  EXPECT_TRUE(rt::WaitForEnd(asking, 10s));
}

}  // namespace
