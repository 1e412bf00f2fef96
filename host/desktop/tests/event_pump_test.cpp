/*
 * Checks that notifications posted from a runtime thread reach the pump's handler on thread 1, in
 * order, whether posted during its life, before it or between two pumps. Each test posts through a
 * helper that waits for the posting thread to end, then runs Qt's event loop until the handler has
 * seen the expected number.
 */
#include "event_pump.h"

#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "runtime/events.h"
#include "runtime/threads.h"

namespace {

using host::desktop::EventPump;

// Runs on a runtime thread: notifies thread 1 with codes first, first+1, ...
void NotifyFromAnotherThread(long first, int count) {
  const auto thread = rt::Start(
      [first, count] {
        for (int i = 0; i < count; ++i) rt::Notify(first + i, 100 + i, 1);
      },
      0, "notificador");
  ASSERT_NE(thread, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, std::chrono::seconds(10)));
}

struct PumpCase {
  const char* name;
  int count;
};

class Pump : public ::testing::TestWithParam<PumpCase> {};

TEST_P(Pump, HandlesPostsFromOtherThreadsInQtsLoop) {
  ASSERT_EQ(rt::ThisThread(), 1);
  // Declared before the pump so that they outlive it, as its callbacks write to them.
  std::vector<rt::EventRecord> handled;
  int batches = 0;
  EventPump pump([&](const rt::EventRecord& event) { handled.push_back(event); }, [&] { ++batches; });
  const int count = GetParam().count;
  NotifyFromAnotherThread(7, count);
  // Nothing is handled until the event loop runs: the wake only queues a drain.
  ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == static_cast<std::size_t>(count); }, 10000))
      << handled.size();
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(handled[i].code, rt::Event::Notify);
    EXPECT_EQ(handled[i].notification.code, 7 + i);
    EXPECT_EQ(handled[i].notification.parameter, 100 + i);
  }
  // One drain may take many posts, so the number of batches is not fixed, only that there was one.
  EXPECT_GE(batches, 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, Pump, ::testing::Values(PumpCase{"One", 1}, PumpCase{"Many", 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pump, WhatCameBeforeThePumpIsHandledByIt) {
  ASSERT_EQ(rt::ThisThread(), 1);
  NotifyFromAnotherThread(30, 2);
  std::vector<long> codes;
  // The constructor queues a drain itself, which picks up both earlier notifications. The empty
  // second callback is skipped.
  EventPump pump([&](const rt::EventRecord& event) { codes.push_back(event.notification.code); }, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return codes.size() == 2; }, 10000)) << codes.size();
  EXPECT_EQ(codes, (std::vector<long>{30, 31}));
}

TEST(Pump, PostsAfterThePumpHasGoneWaitForTheNext) {
  ASSERT_EQ(rt::ThisThread(), 1);
  { EventPump gone([](const rt::EventRecord&) { ADD_FAILURE() << "un surtidor ya destruido recibio un evento"; }, {}); }
  // The first pump's queued drain went with it and its wake handler is removed, so this
  // notification stays pending until the next pump's first drain.
  NotifyFromAnotherThread(50, 1);
  std::vector<long> codes;
  EventPump pump([&](const rt::EventRecord& event) { codes.push_back(event.notification.code); }, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return codes.size() == 1; }, 10000));
  EXPECT_EQ(codes.front(), 50);
}

}  // namespace
