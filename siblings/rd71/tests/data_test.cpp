/*
 * Checks the data module's storage: the byte layout of the session block, whole reads of a shared
 * variable under concurrent writes, and the separation of per-thread variables and file managers.
 * The per-thread tests share one pattern: put a value in this thread's instance, look from a
 * second thread, wait for that thread to end, then compare. Results come back through locals
 * captured by reference, so they may be read only after the wait has succeeded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/error_class.h"
#include "runtime/threads.h"
#include "suite/data.h"

namespace {

using namespace std::chrono_literals;

// The long is laid out lowest byte first: 0x01020304 puts 04 at 317, 03 at 318, 02 at 319 and 01
// at 320. The zero bytes at 316 and 321 show that the write stays within its four bytes.
TEST(SessionVariables, TheAgreedLongStarts317BytesIn) {
  SessionVariables block;
  block.SetLongAt(SessionVariables::HostRequestOffset, 0x01020304);
  EXPECT_EQ(block.bytes[317] | block.bytes[318] << 8 | block.bytes[319] << 16 | block.bytes[320] << 24, 0x01020304);
  EXPECT_EQ(block.LongAt(317), 0x01020304);
  EXPECT_EQ(block.bytes[316], 0);
  EXPECT_EQ(block.bytes[321], 0);
}

TEST(SharedVariables, ReadersNeverSeeHalfOfAWrite) {
  // The two values have equal length and differ at every position, so a mixture of them would
  // equal neither.
  const std::string a(30, 'a'), b(30, 'b');
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&, i] {
      // Adding i makes neighbouring writers start on different values: at n = 0 writer 0 sets b
      // and writer 1 sets a.
      for (int n = 0; n < 2000; ++n) GLO::USUARIO.Set((n + i) % 2 ? a : b);
    });
  }
  for (int n = 0; n < 2000; ++n) {
    const auto seen = std::string(GLO::USUARIO.Get().View());
    // Empty is accepted because a read may come before the first write.
    ASSERT_TRUE(seen.empty() || seen == a || seen == b) << seen;
  }
  for (auto& writer : writers) writer.join();
  GLO::USUARIO.Set("");
}

// Each per-thread variable: set on this thread, then read and set on another, which starts from
// the default and leaves this thread's value alone.
struct PerThreadCase {
  // Accessors in long let one test body serve variables of different types, std::uint8_t and long.
  const char* name;
  std::function<long()> get;
  std::function<void(long)> set;
};

const PerThreadCase PerThreadCases[] = {
    {"GLOBALREQUEST", [] { return long{RD71::GLOBALREQUEST.Get()}; },
     [](long v) { RD71::GLOBALREQUEST.Get() = static_cast<std::uint8_t>(v); }},
    {"GLOBALRESPONSE", [] { return long{RD71::GLOBALRESPONSE.Get()}; },
     [](long v) { RD71::GLOBALRESPONSE.Get() = static_cast<std::uint8_t>(v); }},
    {"VCRREQUEST", [] { return RD71::VCRREQUEST.Get(); }, [](long v) { RD71::VCRREQUEST.Get() = v; }},
};

class PerThreadVariables : public ::testing::TestWithParam<PerThreadCase> {
 protected:
  // The test thread's instance outlives a test, so the default is put back for whatever runs next
  // on it.
  void TearDown() override { GetParam().set(0); }
};

TEST_P(PerThreadVariables, EachThreadHasItsOwnInstance) {
  const PerThreadCase& variable = GetParam();
  variable.set(2);
  // Neither the default nor a value set here, so a 0 afterwards must have been read on the other
  // thread.
  long theirs = 99;
  long theirsAfterSet = 0;
  const auto thread = rt::Start([&] {
    theirs = variable.get();
    variable.set(7);
    theirsAfterSet = variable.get();
  }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(theirs, 0) << variable.name;
  EXPECT_EQ(theirsAfterSet, 7) << variable.name;
  EXPECT_EQ(variable.get(), 2) << variable.name;
}

INSTANTIATE_TEST_SUITE_P(Variables, PerThreadVariables, ::testing::ValuesIn(PerThreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileManagers, EachThreadHasItsOwn) {
  ACCESS::EXLS.Get().SetErrors(nullptr);
  FileManager* mine = &ACCESS::EXLS.Get();
  bool separate = false;
  // Get() runs on the new thread and so finds that thread's manager; only addresses are compared.
  const auto thread = rt::Start([&] { separate = &ACCESS::EXLS.Get() != mine; }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_TRUE(separate);
  EXPECT_EQ(ACCESS::EXLS.Get().Label(), "EXLS");
  EXPECT_EQ(ACCESS::EBB.Get().Label(), "EBB");
}

// A thread's 345 file managers come together, in the suite's order, each the one its label names;
// another thread's are others, and what one thread gives its managers the other's never see.
TEST(FileManagers, AThreadsManagersComeTogetherInTheSuitesOrder) {
  const auto mine = suite::ThreadFileManagers();
  ASSERT_EQ(mine.size(), 345u);
  const struct {
    std::size_t index;
    const FileManager& manager;
    const char* label;
  } probes[] = {{0, ACCESS::EXLS.Get(), "EXLS"}, {1, ACCESS::DFR.Get(), "DFR"}, {2, ACCESS::ACC.Get(), "ACC"},
                {343, ACCESS::DRS.Get(), "DRS"}, {344, ACCESS::EBB.Get(), "EBB"}};
  for (const auto& probe : probes) {
    EXPECT_EQ(mine[probe.index], &probe.manager) << probe.label;
    EXPECT_EQ(mine[probe.index]->Label(), probe.label);
  }
  // Equal data pointers mean the second call returned the same array instead of building another.
  EXPECT_EQ(suite::ThreadFileManagers().data(), mine.data()) << "a second look-up made the managers anew";
  ErrorClass errors;
  ErrorClass* const planted = &errors;
  for (FileManager* manager : mine) manager->SetErrors(planted);

  std::vector<const FileManager*> theirs;
  std::vector<ErrorClass*> theirErrors;
  const auto thread = rt::Start([&] {
    // Errors() is read here, while the managers' own thread still runs. After it ends, the
    // collected pointers are compared as addresses and not followed.
    for (FileManager* manager : suite::ThreadFileManagers()) {
      theirs.push_back(manager);
      theirErrors.push_back(manager->Errors());
    }
  }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  ASSERT_EQ(theirs.size(), mine.size());
  for (std::size_t i = 0; i < mine.size(); ++i) {
    EXPECT_NE(theirs[i], mine[i]) << i;
    EXPECT_EQ(theirErrors[i], nullptr) << i;
    EXPECT_EQ(mine[i]->Errors(), planted) << i;
  }
  // The managers outlast this test but errors is a local, so the planted pointer must be taken out
  // before it dangles.
  for (FileManager* manager : mine) manager->SetErrors(nullptr);
}

}  // namespace
