#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/threads.h"
#include "suite/data.h"

namespace {

using namespace std::chrono_literals;

TEST(SessionVariables, TheAgreedLongStarts317BytesIn) {
  SessionVariables block;
  block.SetLongAt(SessionVariables::HostRequestOffset, 0x01020304);
  EXPECT_EQ(block.bytes[317] | block.bytes[318] << 8 | block.bytes[319] << 16 | block.bytes[320] << 24, 0x01020304);
  EXPECT_EQ(block.LongAt(317), 0x01020304);
  EXPECT_EQ(block.bytes[316], 0);
  EXPECT_EQ(block.bytes[321], 0);
}

TEST(SharedVariables, ReadersNeverSeeHalfOfAWrite) {
  const std::string a(30, 'a'), b(30, 'b');
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&, i] {
      for (int n = 0; n < 2000; ++n) GLO::USUARIO.Set((n + i) % 2 ? a : b);
    });
  }
  for (int n = 0; n < 2000; ++n) {
    const auto seen = std::string(GLO::USUARIO.Get().View());
    ASSERT_TRUE(seen.empty() || seen == a || seen == b) << seen;
  }
  for (auto& writer : writers) writer.join();
  GLO::USUARIO.Set("");
}

TEST(PerThreadVariables, EachThreadHasItsOwnRequestResponseAndFileManagers) {
  RD71::GLOBALREQUEST.Get() = 2;
  ACCESS::EXLS.Get().SetErrors(nullptr);
  FileManager* mine = &ACCESS::EXLS.Get();
  bool separate = false;
  std::uint8_t theirRequest = 99;
  const auto thread = rt::Start([&] {
    theirRequest = RD71::GLOBALREQUEST.Get();
    separate = &ACCESS::EXLS.Get() != mine;
  }, 0);
  ASSERT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_EQ(theirRequest, 0);
  EXPECT_TRUE(separate);
  EXPECT_EQ(RD71::GLOBALREQUEST.Get(), 2);
  EXPECT_EQ(ACCESS::EXLS.Get().Label(), "EXLS");
  EXPECT_EQ(ACCESS::EBB.Get().Label(), "EBB");
}

}  // namespace
