// TreeWindow: the menu's window object, a WindowManager that overrides start-up and shutdown
// (tree_window.cpp) and the handling of accepted, new-selection, window and node events
// (tree_events.cpp).
#pragma once

#include "classlib/window_manager.h"
#include "treeapp/tree_app.h"

namespace TULVA::treeapp {

class TreeWindowClass final : public WindowManager {
 public:
  explicit TreeWindowClass(TreeApp& app) : app_(app) {}

  BYTE Init() override;
  BYTE Kill() override;
  BYTE Run() override { return WindowManager::Run(); }
  BYTE Run(std::uint16_t number, BYTE request) override;
  BYTE TakeAccepted() override;
  BYTE TakeNewSelection() override;
  BYTE TakeWindowEvent() override;
  // Expanding or collapsing one node of the tree list.
  BYTE TakeFieldEvent() override;

 private:
  void ApplyControlRules();
  void ReopenAtSavedProcess();
  BYTE TakeHotKey();

  TreeApp& app_;
  // The row that start-up gave the focus; given it again once the window's opening has moved the
  // focus to the first field.
  long reopenedAt_ = 0;
};

}  // namespace TULVA::treeapp
