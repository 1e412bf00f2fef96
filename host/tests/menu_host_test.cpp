// The menu's agreement with its host, as both sides read it from suite/menu_host.h.
#include "suite/menu_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The numbers are written out here instead of being taken from the header, so a changed constant
// fails this test until both are altered on purpose.
TEST(MenuHost, TheAgreedNumbersAndNames) {
  EXPECT_EQ(MenuHost::ShowMenuEvent, 99999);
  EXPECT_EQ(MenuHost::HostRequestEvent, 1024);
  EXPECT_EQ(MenuHost::HostRequestOffset, 317u);
  EXPECT_EQ(MenuHost::NotifyStarted, 1);
  EXPECT_EQ(MenuHost::NotifyLaunched, 2);
  EXPECT_EQ(MenuHost::HostThread, 1);
  EXPECT_EQ(MenuHost::StackBytes, 25000u);
  // std::string makes the comparison go by characters; EXPECT_EQ on two C string pointers would
  // compare addresses.
  EXPECT_EQ(std::string(MenuHost::ModuleFile), "libTULVA.so");
  EXPECT_EQ(std::string(MenuHost::InitEntry), "TULVA:INIT");
  EXPECT_EQ(std::string(MenuHost::TreeAppEntry), "TULVA:TREEAPP");
  EXPECT_EQ(std::string(MenuHost::KillEntry), "TULVA:KILL");
  EXPECT_EQ(MenuHost::UserChars, 30u);
  EXPECT_EQ(MenuHost::GroupChars, 10u);
  EXPECT_EQ(MenuHost::CompanyChars, 30u);
  EXPECT_EQ(MenuHost::PasswordChars, 64u);
}

}  // namespace
