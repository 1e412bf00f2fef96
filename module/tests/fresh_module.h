// A fixture whose every case gets a freshly loaded module and an empty call log, and leaves no
// copy of the module behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "doubles/call_log.h"
#include "loaded_module.h"

class FreshModule : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override { EXPECT_TRUE(module.Unload()) << "dlclose left the module loaded"; }

  // Another fresh start within one case.
  void Reload() {
    ASSERT_TRUE(module.Unload()) << "dlclose left the module loaded";
    Load();
  }

  LoadedModule module;

 private:
  void Load() {
    doubles::ClearCalls();
    const std::string problem = module.Load();
    ASSERT_TRUE(problem.empty()) << problem;
  }
};
