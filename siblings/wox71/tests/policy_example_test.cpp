// The full example of the policy page is a valid policy that means what the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "policy_files.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"
#include "testsupport/files.h"

namespace security_service::testing {
namespace {

// The first ini block after `heading` on the page.
std::string DocumentedExample(const char* pagePath, const char* heading) {
  const std::string text = ::testsupport::ReadFile(pagePath);
  // Each search builds on the one before. A find started at npos returns npos, so a missing
  // heading carries through to start and end, and the one test below catches it.
  const auto at = text.find(heading);
  const auto start = text.find("; Politica de seguridad", at);
  const auto open = text.rfind("```ini\n", start);
  const auto end = text.find("```", start);
  if (at == std::string::npos || open == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  // From the marker comment up to the closing fence, so neither fence reaches the policy parser.
  return text.substr(start, end - start);
}

struct Page {
  const char* path;
  const char* heading;
};

class DocumentedExampleTest : public ServiceTest, public ::testing::WithParamInterface<Page> {};

TEST_P(DocumentedExampleTest, MeansWhatThePageSays) {
  const std::string example = DocumentedExample(GetParam().path, GetParam().heading);
  ASSERT_FALSE(example.empty()) << GetParam().path;
  Start(example);
  // Counted before the first question, so it covers what INIT itself reported.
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
  EXPECT_EQ(WOX::A_BOR.Get(), 0);
  // ?Button7 gave 1D for EVAL above; the last argument picks the group, and ADM gets 0 for the
  // same control.
  EXPECT_EQ(WOX71::LEERSCC("RRHH", "Tulva:TreeApp", "?Button7", "ADM"), "0");
}

// The heading is matched as plain text, so rewording it on the page yields an empty example and
// stops the test at its first assertion.
INSTANTIATE_TEST_SUITE_P(Pages, DocumentedExampleTest,
                         ::testing::Values(Page{WOX71_POLICY_PAGE, "## A full example"}));

}  // namespace
}  // namespace security_service::testing
