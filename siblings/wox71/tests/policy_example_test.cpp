// The full example of POLICY.md is a valid policy that means what the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace wox71::testing {
namespace {

std::string DocumentedExample() {
  std::ifstream in(WOX71_POLICY_PAGE);
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const auto heading = text.find("## A full example");
  const auto start = text.find("```ini\n", heading);
  const auto end = text.find("```", start + 7);
  if (heading == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  return text.substr(start + 7, end - start - 7);
}

TEST_F(ServiceTest, TheDocumentedExampleMeansWhatThePageSays) {
  const std::string example = DocumentedExample();
  ASSERT_FALSE(example.empty()) << WOX71_POLICY_PAGE;
  Start(example);
  EXPECT_EQ(reports_.Count(), 0u);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "KOPRE"), 1);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "MIZ:GENAYUDA"), 1);
  EXPECT_EQ(WOX71::O_VERIFI("JPEREZ", "RRHH", "DUNF:SLCHEVE"), 0);
  EXPECT_EQ(WOX71::O_VERIFI("MGOMEZ", "RRHH", "ANY:THING"), 1);
  EXPECT_EQ(WOX71::LEERSPR("RRHH", "Tulva:TreeApp"), "1");
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "EVAL"), "1D");
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button4", "EVAL"), "1X");
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button8", "EVAL"), "2D");
  EXPECT_EQ(WOX::PASO.Get().Clipped(), "S");
  EXPECT_EQ(WOX::A_MOD.Get(), 1);
}

}  // namespace
}  // namespace wox71::testing
