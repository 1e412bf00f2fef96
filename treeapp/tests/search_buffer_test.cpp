// What the search leaves in the tree queue's record buffer: the row it found, or on a miss the last
// row it looked at, or, when it looked at none, the buffer as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/events.h"
#include "runtime/headless_display.h"
#include "treeapp/tree_app.h"
#include "testsupport/headless.h"

namespace {

using TULVA::treeapp::TreeApp;
namespace Field = TULVA::treeapp::Field;

constexpr const char* Untouched = "sin tocar";

struct BufferCase {
  const char* name;
  bool exact;
  long highlighted;
  const char* find;
  std::int32_t row;      // LoopVars.Row at the end
  bool found;            // LoopVars.Found not 0 at the end
  const char* buffer;    // the caption in the record buffer afterwards
  long pointer;          // the queue's row last read afterwards
};

// Four rows: "Evaluacion", "Planes de Accion", "Consultas", "Acciones Abiertas".
const BufferCase BufferCases[] = {
    {"FindHoldsTheFoundRow", false, 0, "accion", 2, true, "Planes de Accion", 2},
    {"FindFromTheHighlightHoldsTheFoundRow", false, 2, "ACCION", 4, true, "Acciones Abiertas", 4},
    {"ExactFindHoldsTheFoundRow", true, 0, "consultas", 3, true, "Consultas", 3},
    {"MissHoldsTheLastRowExamined", false, 0, "zzz", 5, false, "Acciones Abiertas", 4},
    {"ExactMissHoldsTheLastRowExamined", true, 1, "accion", 5, false, "Acciones Abiertas", 4},
    {"NothingExaminedLeavesTheBufferAlone", false, 4, "accion", 5, false, Untouched, 1},
    {"FindOnTheFirstRowReadsIt", true, 0, "evaluacion", 1, true, "Evaluacion", 1},
};

class SearchBuffer : public testsupport::WithHeadlessDisplay<::testing::TestWithParam<BufferCase>> {
 protected:
  void SetUp() override { rt::TakePending(); }
  void TearDown() override { rt::TakePending(); }  // the selection the find posts to this thread
};

TEST_P(SearchBuffer, EndsOnTheRowTheLoopEndsOn) {
  const BufferCase& c = GetParam();
  auto app = std::make_unique<TreeApp>();
  app->PrepareWindow();
  for (const char* caption : {"Evaluacion", "Planes de Accion", "Consultas", "Acciones Abiertas"}) {
    app->QPRC.TEXTO = caption;
    app->MenuQueue.Add();
  }
  ASSERT_TRUE(app->MenuQueue.Get(1));
  app->QPRC.TEXTO = Untouched;  // read nowhere but here
  app->TreeWindowHandle->SetSelectedRow(Field::List1, c.highlighted);
  app->LOC.FIND = c.find;
  app->LOC.EXACT = c.exact ? 1 : 0;
  display->ScriptAnswer(rt::Button::No);

  app->FindNextEntry();

  EXPECT_EQ(app->LoopVars.Row, c.row);
  EXPECT_EQ(app->LoopVars.Found != 0, c.found);
  if (c.exact && c.found) {
    EXPECT_EQ(app->LoopVars.Found, 1);  // exact mode: the flag is 1
  }
  EXPECT_EQ(app->QPRC.TEXTO.Clipped(), c.buffer);
  EXPECT_EQ(app->MenuQueue.Pointer(), c.pointer);
  EXPECT_EQ(app->MenuQueue.Error(), rt::QueueError::None);
  // The rows themselves are never written.
  EXPECT_EQ(app->MenuQueue.At(1).TEXTO.Clipped(), "Evaluacion");
  if (c.found) {
    EXPECT_EQ(app->TreeWindowHandle->SelectedRow(Field::List1), c.row);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchBuffer, ::testing::ValuesIn(BufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
