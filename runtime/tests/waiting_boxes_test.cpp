/*
 * Checks the collection that holds boxes waiting for a button, each with a promise its asker waits
 * on. Boxes enter through Add or AddHere and leave when Settle gives them an answer or ReleaseAll
 * ends them with a NoAnswer exception. Close is a separate step: it refuses later Add calls but
 * leaves the waiting boxes unanswered, so a full shutdown needs ReleaseAll as well.
 */
#include "runtime/waiting_boxes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The tag lets an expectation name boxes by number.
struct Box : rt::WaitingBox {
  int tag = 0;
};

std::shared_ptr<Box> Tagged(int tag) {
  auto box = std::make_shared<Box>();
  box->tag = tag;
  return box;
}

// Keeps the order of the boxes, so comparing tags checks their order as well as which ones are
// there.
std::vector<int> Tags(const std::vector<std::shared_ptr<Box>>& boxes) {
  std::vector<int> tags;
  for (const auto& box : boxes) tags.push_back(box->tag);
  return tags;
}

// Given to every collection here, and expected back as the text of both NoAnswer and Refusal.
const char* const Released = "nadie puede responder";

TEST(WaitingBoxes, SettlesABoxOnceAndTheFirstAnswerStands) {
  rt::WaitingBoxes<Box> boxes(Released);
  auto first = Tagged(1), second = Tagged(2), third = Tagged(3);
  ASSERT_TRUE(boxes.Add(first));
  ASSERT_TRUE(boxes.Add(second));
  ASSERT_TRUE(boxes.Add(third));
  EXPECT_EQ(boxes.Last(), third);
  EXPECT_EQ(boxes.Count(), 3u);

  // Taken before settling, since a promise hands out its future only once.
  auto answer = second->answer.get_future();
  EXPECT_TRUE(boxes.Settle(second, rt::Button::Yes));
  EXPECT_FALSE(boxes.Settle(second, rt::Button::No));
  EXPECT_FALSE(boxes.Settle(second, std::nullopt));
  EXPECT_TRUE(boxes.Settled(second));
  EXPECT_FALSE(boxes.Settled(first));
  // Settled on this thread: the answer is there at once, or never.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the settled box";
  EXPECT_EQ(answer.get(), rt::Button::Yes);
  // Taking box 2 from the middle leaves 1 and 3 in the order they were added.
  EXPECT_EQ(Tags(boxes.Waiting()), (std::vector<int>{1, 3}));

  EXPECT_TRUE(boxes.Settle(third, rt::Button::Cancel));
  EXPECT_EQ(boxes.Last(), first);
  EXPECT_TRUE(boxes.Settle(first, rt::Button::Ok));
  EXPECT_EQ(boxes.Last(), nullptr);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST(WaitingBoxes, ReleasingAnswersEveryWaitingBoxWithNoAnswer) {
  rt::WaitingBoxes<Box> boxes(Released);
  auto answered = Tagged(1), first = Tagged(2), second = Tagged(3);
  for (const auto& box : {answered, first, second}) ASSERT_TRUE(boxes.Add(box));
  auto kept = answered->answer.get_future();
  auto lost = second->answer.get_future();
  // Already settled, so ReleaseAll returns only 2 and 3 and this box keeps its Retry.
  ASSERT_TRUE(boxes.Settle(answered, rt::Button::Retry));

  EXPECT_EQ(Tags(boxes.ReleaseAll()), (std::vector<int>{2, 3}));
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_EQ(kept.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the answered box";
  ASSERT_EQ(lost.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the released box";
  EXPECT_EQ(kept.get(), rt::Button::Retry);
  try {
    // The released promise holds an exception, which get() rethrows here.
    lost.get();
    FAIL() << "a released box gave an answer";
  } catch (const rt::NoAnswer& error) {
    EXPECT_STREQ(error.what(), Released);
  }
  // Released, not closed: a box asked afterwards still waits.
  EXPECT_TRUE(boxes.Add(Tagged(4)));
  EXPECT_TRUE(boxes.ReleaseAll().size() == 1u);
  EXPECT_TRUE(boxes.ReleaseAll().empty());
}

TEST(WaitingBoxes, ClosedBoxesTakeOnlyThoseTheDisplaysOwnThreadAnswers) {
  rt::WaitingBoxes<Box> boxes(Released);
  auto waiting = Tagged(1);
  ASSERT_TRUE(boxes.Add(waiting));
  EXPECT_EQ(Tags(boxes.Close()), (std::vector<int>{1}));
  EXPECT_FALSE(boxes.Settled(waiting));  // closing alone answers nothing

  auto late = Tagged(2);
  EXPECT_FALSE(boxes.Add(late));
  EXPECT_EQ(Tags(boxes.Waiting()), (std::vector<int>{1}));
  // Unlike Add, AddHere still takes a box after Close: the list goes from {1} to {1, 3}, and the
  // refused box 2 never enters it.
  boxes.AddHere(Tagged(3));
  EXPECT_EQ(Tags(boxes.Waiting()), (std::vector<int>{1, 3}));
  EXPECT_STREQ(boxes.Refusal().what(), Released);
}

TEST(WaitingBoxes, AThreadWaitsUntilAnotherAnswersOrReleasesItsBox) {
  rt::WaitingBoxes<Box> boxes(Released);
  auto answered = Tagged(1), released = Tagged(2);
  auto first = answered->answer.get_future();
  auto second = released->answer.get_future();
  ASSERT_TRUE(boxes.Add(answered));
  ASSERT_TRUE(boxes.Add(released));
  // Settling comes first, so ReleaseAll finds only the second box: the first future gives No and
  // the second throws.
  std::thread display([&] {
    boxes.Settle(answered, rt::Button::No);
    boxes.Close();
    boxes.ReleaseAll();
  });
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the answered box";
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the released box";
  display.join();
  EXPECT_EQ(first.get(), rt::Button::No);
  EXPECT_THROW(second.get(), rt::NoAnswer);
  // ReleaseAll does not reopen a closed collection.
  EXPECT_FALSE(boxes.Add(Tagged(3)));
}

}  // namespace
