// The names the suite finds the providers by: each one resolves with dlsym in the library that
// defines it, as a host that loads the library by file name would find it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "started_procedures.h"  // TestName

namespace {

namespace fs = std::filesystem;

struct ExportedName {
  std::string library;  // "DUNF" for libDUNF.so
  std::string name;
};

void PrintTo(const ExportedName& exported, std::ostream* out) { *out << exported.name << " in lib" << exported.library << ".so"; }

// Every name a host or the menu looks up in the providers' libraries, written out as the suite
// names them; PQ9's skill list ships in SENT8.
const std::vector<ExportedName> ExpectedNames = {
    {"DUNF", "DUNF:SLCHEVE"},     {"DUNF", "DUNF:BRWHEV"},       {"DUNF", "DUNF:BRWHEVE"},
    {"DUNF", "DUNF:BRWFTE"},      {"DUNF", "DUNF:BRWHETV"},      {"DUNF", "DUNF:SLCFTE"},
    {"DUNF", "DUNF:WNDRPTHEV"},   {"DUNF", "DUNF:VALORIZAHEVE"}, {"DUNF", "DUNF:BRWHEPA"},
    {"DUNF", "DUNF:CIERREHEVE"},  {"DUNF", "DUNF:SLCHEVEC"},     {"DUNF", "DUNF:SLCHEPA"},
    {"DUNF", "DUNF:SLCHEVA"},     {"DUNF", "DUNF:SLCHEVC"},      {"DUNF", "DUNF:SLCHEVG"},
    {"DUNF", "DUNF:SLCHETVC"},    {"DUNF", "DUNF:SLCHETVV"},     {"DUNF", "DUNF:SLCOFIOHAV"},
    {"SENT8", "PQ9:BRWHAB"},      {"SENT8", "SENT8:BRWIDD_P"},   {"SENT8", "SENT8:BRWHABT"},
    {"SENT8", "SENT8:BRWHEVQ"},   {"KEB", "KEB:BRWOFIOHAV"},     {"PIRDA", "PIRDA:BRWBAT"},
    {"MIZ", "MIZ:BRWTHY"},        {"MIZ", "MIZ:TREEAYUDA"},      {"MIZ", "MIZ:GENAYUDA"},
    {"DUNF", "DUNF:INIT"},        {"DUNF", "DUNF:KILL"},         {"SENT8", "SENT8:INIT"},
    {"SENT8", "SENT8:KILL"},      {"KEB", "KEB:INIT"},           {"KEB", "KEB:KILL"},
    {"PIRDA", "PIRDA:INIT"},      {"PIRDA", "PIRDA:KILL"},       {"MIZ", "MIZ:INIT"},
    {"MIZ", "MIZ:KILL"},
};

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

INSTANTIATE_TEST_SUITE_P(EveryName, ExportedNameTest, testing::ValuesIn(ExpectedNames),
                         [](const testing::TestParamInfo<ExportedName>& info) { return TestName(info.param.name); });

}  // namespace
