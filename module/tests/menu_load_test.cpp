// What the module's load step sets up for the menu: its images, the exported menu procedure, and
// the report of a thread that ends by throwing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "fresh_module.h"
#include "runtime/images.h"
#include "runtime/threads.h"

namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr auto Patience = std::chrono::seconds(10);
const char* const Images[] = {"expandir.ico", "subir1.ico", "contraer.ico", "mano.cur"};

using MenuLoad = FreshModule;

// Follows the images through a whole cycle: present after the load, gone after the unload, present
// again after a second load. The last step shows that registration belongs to each load and not to
// the first one in the process.
TEST_F(MenuLoad, RegistersTheMenusImagesUntilTheUnload) {
  for (const char* name : Images) {
    SCOPED_TRACE(name);
    const auto image = rt::FindImage(name);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->format, "svg");
    EXPECT_THAT(image->bytes, HasSubstr("<svg"));
    EXPECT_THAT(image->bytes, HasSubstr("</svg>"));
  }
  // The hand points with its finger tip, not its middle.
  const auto hand = rt::FindImage("mano.cur");
  EXPECT_EQ(hand->hotX, 9);
  EXPECT_EQ(hand->hotY, 1);
  ASSERT_TRUE(module.Unload());
  for (const char* name : Images) EXPECT_FALSE(rt::FindImage(name).has_value()) << name;
  Reload();
  for (const char* name : Images) EXPECT_TRUE(rt::FindImage(name).has_value()) << name;
}

TEST_F(MenuLoad, ExportsTheMenuProcedureByItsName) {
  // RTLD_NOLOAD takes a handle on the copy already in the process, so the symbol is looked up in
  // that very copy. The handle is given back below, since a reference left open would keep a later
  // unload from removing the library.
  void* handle = dlopen(TULVA_UNDER_TEST, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "TULVA:TREEAPP"), nullptr);
  dlclose(handle);
}

// The body of both test threads; its message is what the reports are searched for.
void Throws(const rt::ProcedureParams&) { throw std::runtime_error("fallo de prueba"); }

TEST_F(MenuLoad, ThreadFaultsGoToTheErrorManagerInUseThenBackToTheDefault) {
  std::vector<std::string> log;
  ErrorClass host;
  host.SetLog([&](std::string_view line) { log.emplace_back(line); });
  module.INIT(&host, nullptr);

  const rt::ThreadNumber thread = rt::Start(&Throws, 0);
  ASSERT_NE(thread, 0);
  // The log is a plain vector without a lock, so it is read after the thread has ended, not while
  // it may still be reporting.
  ASSERT_TRUE(rt::WaitForEnd(thread, Patience));
  ASSERT_THAT(log, SizeIs(1));
  EXPECT_THAT(log[0], HasSubstr("El hilo " + std::to_string(thread) + " termino por una excepcion: fallo de prueba"));

  // From here on the report must no longer go to the host's manager. The capture starts before the
  // second thread does, so its output cannot slip past.
  ASSERT_TRUE(module.Unload());
  ::testing::internal::CaptureStderr();
  const rt::ThreadNumber after = rt::Start(&Throws, 0);
  ASSERT_TRUE(rt::WaitForEnd(after, Patience));
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(stderrText, HasSubstr("fallo de prueba"));
  // Still the one line from the first thread: the second fault went to stderr and not to the host.
  EXPECT_THAT(log, SizeIs(1));
  Reload();
}

}  // namespace
