// The menu's records and variables as a fresh TreeApp holds them.
#include <gtest/gtest.h>

#include <string>

#include "treeapp/tree_app.h"

namespace {

using TULVA::treeapp::TreeApp;

TEST(Records, AFreshTreeAppStartsEmptyBlankAndAtZero) {
  TreeApp app;
  EXPECT_EQ(app.MenuQueue.Records(), 0);
  EXPECT_EQ(app.WOXQUEUECTL.Records(), 0);
  EXPECT_EQ(app.WOXQUEUECMP.Records(), 0);
  EXPECT_EQ(app.LOC.FIND.View(), std::string(255, ' '));
  EXPECT_EQ(app.LOC.EXACT, 0);
  EXPECT_EQ(app.SelectedRow, 0);
  EXPECT_EQ(app.RowIndex, 0);
  EXPECT_EQ(app.ThreadNo, 0);
  EXPECT_EQ(app.InitFlag, 0);
  EXPECT_EQ(app.HideTree.View(), " ");
  EXPECT_EQ(app.ControlFlag.View(), " ");
  EXPECT_TRUE(app.RunArguments.Blank());
  EXPECT_TRUE(app.SavedProcess.Blank());
  EXPECT_EQ(app.RunCommand.View(), "");
  EXPECT_TRUE(app.QPRC.TEXTO.Blank());
  EXPECT_EQ(app.QPRC.LEVEL, 0);
  EXPECT_EQ(app.QPRC.NORMALFG, 0);
  EXPECT_EQ(app.SCC.SCCNOEJEC.View(), " ");
  EXPECT_EQ(app.LoopVars.Found, 0);
  EXPECT_FALSE(app.TreeWindowHandle.has_value());
}

TEST(Records, FixedTextsKeepTheirSizeAndCutLongerValues) {
  struct Case {
    std::size_t written;
    std::size_t kept;
  };
  for (const Case c : {Case{99, 99}, Case{100, 100}, Case{101, 100}, Case{300, 100}}) {
    TreeApp app;
    app.QPRC.TEXTO = std::string(c.written, 'a');
    EXPECT_EQ(app.QPRC.TEXTO.Clipped().size(), c.kept) << c.written;
    EXPECT_EQ(app.QPRC.TEXTO.View().size(), 100u);
  }
  for (const Case c : {Case{253, 253}, Case{254, 254}, Case{255, 254}, Case{600, 254}}) {
    TreeApp app;
    app.RunCommand = std::string(c.written, 'k');
    EXPECT_EQ(app.RunCommand.View().size(), c.kept) << c.written;
  }
}

TEST(Records, TwoTreeAppsShareNothing) {
  TreeApp one;
  TreeApp two;
  one.QPRC.TEXTO = "Evaluacion";
  one.MenuQueue.Add();
  one.LOC.FIND = "x";
  EXPECT_EQ(two.MenuQueue.Records(), 0);
  EXPECT_TRUE(two.QPRC.TEXTO.Blank());
  EXPECT_TRUE(two.LOC.FIND.Blank());
}

}  // namespace
