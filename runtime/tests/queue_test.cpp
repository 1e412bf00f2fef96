/*
 * Pins down how a queue's rows, its one-row buffer, its pointer, its error and its version work
 * together. Add and Put copy the buffer to a row, while Get and GetByKey copy a row to the buffer.
 * The pointer is the position, counted from 1, of the row last added or read, and 0 when there is
 * none; Put writes to that row. A refused read sets NoRecord and changes neither buffer nor
 * pointer.
 */
#include "runtime/queue.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/text.h"

namespace {

struct Row {
  long id = 0;
  rt::String<8> name;
  long amount = 0;
  // Compares all three fields, so an equality check on a row also catches a change in a field the
  // test did not mean to touch.
  friend bool operator==(const Row&, const Row&) = default;
};

Row MakeRow(long id, std::string_view name, long amount) {
  Row row;
  row.id = id;
  row.name = name;
  row.amount = amount;
  return row;
}

// Three rows, two of them with the same name, added through the buffer as a module does.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leaves each test with three rows, the pointer at 3 and the buffer still holding the last
    // row.
    for (const auto& row : rows) {
      queue.Buffer() = row;
      queue.Add();
    }
  }

  const Row rows[3] = {MakeRow(1, "ana", 10), MakeRow(2, "luis", 20), MakeRow(3, "ana", 30)};
  rt::Queue<Row> queue;
};

TEST_F(QueueTest, AddCopiesTheBufferAndPointsAtTheNewRow) {
  ASSERT_EQ(queue.Records(), 3);
  EXPECT_EQ(queue.Pointer(), 3);
  queue.Buffer().amount = 999;  // the row already added must not follow the buffer
  // At counts from 1 and the array from 0, so At(1) is compared with rows[0].
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(queue.At(i), rows[i - 1]) << "row " << i;
}

TEST_F(QueueTest, GetCopiesTheRowIntoTheBuffer) {
  ASSERT_TRUE(queue.Get(2));
  EXPECT_EQ(queue.Buffer(), rows[1]);
  EXPECT_EQ(queue.Pointer(), 2);
  EXPECT_EQ(queue.Error(), rt::QueueError::None);
  queue.Buffer().amount = 5;  // the buffer is a copy, not the row
  EXPECT_EQ(queue.At(2), rows[1]);
}

TEST_F(QueueTest, GetOfAMissingRowLeavesBufferAndPointerAlone) {
  // The valid positions are 1 to 3. 0 and 4 lie just outside, and the two extremes would expose
  // arithmetic on the position that overflows.
  for (const long position : {0L, -1L, 4L, LONG_MAX, LONG_MIN}) {
    // A successful read on each turn puts the pointer back at 2 and clears the error, so the
    // NoRecord below comes from this turn's call.
    ASSERT_TRUE(queue.Get(2));
    queue.Buffer() = MakeRow(77, "typed", 7);
    EXPECT_FALSE(queue.Get(position)) << "position " << position;
    EXPECT_EQ(queue.Error(), rt::QueueError::NoRecord) << "position " << position;
    EXPECT_EQ(queue.Buffer(), MakeRow(77, "typed", 7)) << "position " << position;
    EXPECT_EQ(queue.Pointer(), 2) << "position " << position;
  }
  EXPECT_TRUE(queue.Get(1));
  EXPECT_EQ(queue.Error(), rt::QueueError::None);
}

TEST_F(QueueTest, GetByKeyFindsTheFirstEqualRow) {
  // Only the key field has to match: id and amount are 0 here and equal no row. Rows 1 and 3 are
  // both "ana", and the first one wins.
  queue.Buffer() = MakeRow(0, "ana", 0);
  ASSERT_TRUE(queue.GetByKey(&Row::name));
  EXPECT_EQ(queue.Buffer(), rows[0]);
  EXPECT_EQ(queue.Pointer(), 1);

  // The buffer now holds row 1, so only the amount is changed. 30 belongs to row 3, which is found
  // although id and name in the buffer are still those of row 1.
  queue.Buffer().amount = 30;
  ASSERT_TRUE(queue.GetByKey(&Row::amount));
  EXPECT_EQ(queue.Buffer(), rows[2]);
  EXPECT_EQ(queue.Pointer(), 3);
}

TEST_F(QueueTest, GetByKeyWithNoEqualRowLeavesBufferAndPointerAlone) {
  ASSERT_TRUE(queue.Get(2));
  const auto wanted = MakeRow(0, "pedro", 0);
  queue.Buffer() = wanted;
  EXPECT_FALSE(queue.GetByKey(&Row::name));
  EXPECT_EQ(queue.Error(), rt::QueueError::NoRecord);
  EXPECT_EQ(queue.Buffer(), wanted);
  EXPECT_EQ(queue.Pointer(), 2);
}

TEST_F(QueueTest, PutWritesOverTheRowLastReadOnly) {
  ASSERT_TRUE(queue.Get(2));
  queue.Buffer().amount = 25;
  ASSERT_TRUE(queue.Put());
  EXPECT_EQ(queue.At(1), rows[0]);
  EXPECT_EQ(queue.At(2), MakeRow(2, "luis", 25));
  EXPECT_EQ(queue.At(3), rows[2]);
  EXPECT_EQ(queue.Records(), 3);

  // A failed read keeps the row last read, so Put still lands on it.
  queue.Buffer().amount = 26;
  // Position 9 is refused, so the pointer stays at 2 and the buffer keeps the 26 that Put then
  // writes.
  EXPECT_FALSE(queue.Get(9));
  ASSERT_TRUE(queue.Put());
  EXPECT_EQ(queue.At(2).amount, 26);
}

TEST_F(QueueTest, PutAfterAddWritesOverTheAddedRow) {
  queue.Buffer() = MakeRow(4, "eva", 40);
  queue.Add();
  // Add left the pointer at 4, so Put changes the new row and adds no fifth one.
  queue.Buffer().amount = 41;
  ASSERT_TRUE(queue.Put());
  EXPECT_EQ(queue.Records(), 4);
  EXPECT_EQ(queue.At(4), MakeRow(4, "eva", 41));
  EXPECT_EQ(queue.At(3), rows[2]);
}

TEST_F(QueueTest, FreeEmptiesTheQueueAndKeepsTheBuffer) {
  ASSERT_TRUE(queue.Get(2));
  queue.Free();
  EXPECT_EQ(queue.Records(), 0);
  EXPECT_EQ(queue.Pointer(), 0);
  EXPECT_EQ(queue.Buffer(), rows[1]);
  EXPECT_FALSE(queue.Get(1));
  // Free set the pointer to 0, so Put has no row to write to even though the buffer is still
  // filled.
  EXPECT_FALSE(queue.Put());
  EXPECT_EQ(queue.Error(), rt::QueueError::NoRecord);
  EXPECT_EQ(queue.Buffer(), rows[1]);

  queue.Add();  // usable again after Free
  EXPECT_EQ(queue.Records(), 1);
  EXPECT_EQ(queue.Pointer(), 1);
}

TEST(QueueEmpty, HasNoRowAndNothingToPut) {
  rt::Queue<Row> queue;
  EXPECT_EQ(queue.Records(), 0);
  EXPECT_EQ(queue.Pointer(), 0);
  EXPECT_EQ(queue.Error(), rt::QueueError::None);
  EXPECT_FALSE(queue.Put());
  EXPECT_EQ(queue.Error(), rt::QueueError::NoRecord);
  EXPECT_EQ(queue.Records(), 0);
}

}  // namespace

namespace {

// Every change to the rows moves the modification count on; reads and the buffer alone do not.
TEST_F(QueueTest, VersionGrowsWithEveryChangeToTheRowsOnly) {
  struct Step {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing and get the queue as
    // an argument.
    void (*run)(rt::Queue<Row>&);
    bool changes;
  };
  // The steps share one queue and run in this order. Both Free steps come last because the reads
  // and Puts before them need rows, and the second needs the queue already emptied by the first.
  const Step steps[] = {
      {"Get", [](rt::Queue<Row>& q) { q.Get(2); }, false},
      {"Get of a missing row", [](rt::Queue<Row>& q) { q.Get(9); }, false},
      {"GetByKey", [](rt::Queue<Row>& q) { q.Buffer() = MakeRow(0, "luis", 0); q.GetByKey(&Row::name); }, false},
      {"buffer written", [](rt::Queue<Row>& q) { q.Buffer().amount = 77; }, false},
      {"Put", [](rt::Queue<Row>& q) { q.Get(1); q.Buffer().amount = 11; q.Put(); }, true},
      {"Put of the same values", [](rt::Queue<Row>& q) { q.Get(1); q.Put(); }, true},
      {"Add", [](rt::Queue<Row>& q) { q.Add(); }, true},
      {"Free", [](rt::Queue<Row>& q) { q.Free(); }, true},
      {"Free of an empty queue", [](rt::Queue<Row>& q) { q.Free(); }, true},
  };
  for (const auto& step : steps) {
    // Taken anew before each step, so a step is measured on its own and not against the start.
    const auto before = queue.Version();
    step.run(queue);
    if (step.changes) {
      EXPECT_GT(queue.Version(), before) << step.what;
    } else {
      EXPECT_EQ(queue.Version(), before) << step.what;
    }
  }
}

// An assigned queue has new rows even when its count and the other's happen to match.
TEST_F(QueueTest, AssignmentCountsAsAChangeWhateverTheCounts) {
  rt::Queue<Row> other;
  for (int i = 0; i < 3; ++i) {
    other.Buffer() = MakeRow(10 + i, "otro", 0);
    other.Add();
  }
  // Both queues have had three rows added, so copying the other's version along with its rows
  // could leave the number unchanged and hide the new contents. The result has to exceed both.
  const auto before = queue.Version();
  const auto others = other.Version();
  queue = other;
  EXPECT_GT(queue.Version(), before);
  EXPECT_GT(queue.Version(), others);
  EXPECT_EQ(queue.At(1), MakeRow(10, "otro", 0));

  const auto copied = queue.Version();
  // The move brings in rows equal to those already there, and it still has to count as a change.
  queue = std::move(other);
  EXPECT_GT(queue.Version(), copied);
  EXPECT_EQ(queue.Records(), 3);
}

}  // namespace
