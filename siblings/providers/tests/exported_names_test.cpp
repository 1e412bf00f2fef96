// The names the suite finds the providers by: each one resolves with dlsym in the library that
// defines it, as a host that loads the library by file name would find it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "started_procedures.h"

namespace {

namespace fs = std::filesystem;

struct ExportedName {
  std::string library;  // "DUNF" for libDUNF.so
  std::string name;
};

void PrintTo(const ExportedName& exported, std::ostream* out) { *out << exported.name << " in lib" << exported.library << ".so"; }

// PQ9's skill list ships in SENT8.
std::string LibraryOf(const std::string& exportedName) {
  const std::string prefix = exportedName.substr(0, exportedName.find(':'));
  return prefix == "PQ9" ? "SENT8" : prefix;
}

std::vector<ExportedName> ExportedNames() {
  std::vector<ExportedName> names;
  for (const auto& started : StartedProcedures()) names.push_back({LibraryOf(started.name), started.name});
  for (const std::string module : {"DUNF", "SENT8", "KEB", "PIRDA", "MIZ"}) {
    names.push_back({module, module + ":INIT"});
    names.push_back({module, module + ":KILL"});
  }
  names.push_back({"MIZ", "MIZ:GENAYUDA"});
  return names;
}

// The libraries sit beside the test binary.
fs::path LibraryPath(const std::string& library) {
  return fs::read_symlink("/proc/self/exe").parent_path() / ("lib" + library + ".so");
}

class ExportedNameTest : public testing::TestWithParam<ExportedName> {};

TEST_P(ExportedNameTest, ResolvesInItsOwnLibrary) {
  const auto& [library, name] = GetParam();
  const fs::path path = LibraryPath(library);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();

  void* symbol = dlsym(handle, name.c_str());
  EXPECT_NE(symbol, nullptr) << name << " not found in " << path;
  if (symbol != nullptr) {
    Dl_info info{};
    ASSERT_NE(dladdr(symbol, &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(info.dli_fname, path, error)) << name << " is defined in " << info.dli_fname;
    ASSERT_NE(info.dli_sname, nullptr);
    EXPECT_EQ(std::string(info.dli_sname), name);
  }
  dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(EveryName, ExportedNameTest, testing::ValuesIn(ExportedNames()),
                         [](const testing::TestParamInfo<ExportedName>& info) { return TestName(info.param.name); });

}  // namespace
