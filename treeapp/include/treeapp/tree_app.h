// The data and routines of one running TreeApp, the evaluation menu's window procedure. Each call
// of TULVA:TREEAPP makes its own TreeApp; only the thread that runs it touches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "classlib/toolbar_class.h"
#include "runtime/queue.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "suite/menu_entry.h"
#include "suite/menu_host.h"
#include "suite/security.h"

namespace TULVA::treeapp {

// The controls of the window "Tulva001" by field number; 0 is the window itself.
namespace Field {
constexpr rt::FieldNo Button1 = 1;
constexpr rt::FieldNo List1 = 2;
constexpr rt::FieldNo Sheet1 = 3;
constexpr rt::FieldNo Tab1 = 4;
constexpr rt::FieldNo LOC_EXACT = 5;
constexpr rt::FieldNo loc_find = 6;
constexpr rt::FieldNo List2 = 7;
constexpr rt::FieldNo Button7 = 8;
constexpr rt::FieldNo Button4 = 9;
constexpr rt::FieldNo Button8 = 10;
}  // namespace Field

// Numbered settings of the window and of ?List1 that carry no fixed role of their own.
namespace Setting {
constexpr int WindowFirst = 1;
constexpr int WindowSecond = 2;
constexpr int WindowLaunch = 3;
constexpr int WindowHost = 4;
constexpr int ListFirst = 1;
}  // namespace Setting

// The values that the menu gives those settings, and when.
namespace SettingValue {
constexpr long WindowFirstAtStart = 16;
constexpr long WindowSecondAtStart = 19;
constexpr long WindowLaunchAtStart = 0;
constexpr long WindowLaunchAfterLaunch = 10;  // after a launch from the tree list
constexpr long WindowHostAsked = 1;           // when the host's event 1024 asks for it
constexpr long ListFirstAtStart = 10;
}  // namespace SettingValue

constexpr std::size_t StackBytes = MenuHost::StackBytes;
constexpr long HostThread = MenuHost::HostThread;
constexpr long NotifyStarted = MenuHost::NotifyStarted;
constexpr long NotifyLaunched = MenuHost::NotifyLaunched;
constexpr rt::EventCode ShowAgainEvent = MenuHost::ShowMenuEvent;
constexpr rt::EventCode HostRequestEvent = MenuHost::HostRequestEvent;

// The security service's answer for one control.
struct ControlRule {
  rt::String<1> SCCNOEJEC;
  rt::String<1> SCCVER;
};

// Scratch counters of the routines.
struct LoopCounters {
  std::int32_t I = 0;
  std::int32_t J = 0;
  std::int32_t Found = 0;
  std::int32_t Row = 0;
  std::int32_t Pos = 0;
};

// The procedure's variables bound to controls.
struct LocalVariables {
  rt::String<255> FIND;
  std::uint8_t EXACT = 0;
};

class TreeWindowClass;

class TreeApp {
 public:
  TreeApp() = default;
  TreeApp(const TreeApp&) = delete;
  TreeApp& operator=(const TreeApp&) = delete;

  // --- records and queues
  rt::Queue<MenuEntry> MenuQueue;
  MenuEntry& QPRC = MenuQueue.Buffer();  // the tree queue's record buffer
  rt::Queue<ControlNameRecord> WOXQUEUECTL;
  rt::Queue<FieldNameRecord> WOXQUEUECMP;
  ControlRule SCC;

  // --- variables
  LocalVariables LOC;
  std::int32_t SelectedRow = 0;
  std::int32_t RowIndex = 0;
  std::int32_t ThreadNo = 0;
  rt::String<1> HideTree;
  rt::String<255> ProgramName;
  rt::String<255> RunArguments;
  rt::CString<255> RunCommand;
  rt::String<255> FrameName;
  rt::String<25> SavedProcess;
  std::uint8_t InitFlag = 0;
  rt::String<1> ControlFlag;
  LoopCounters LoopVars;
  std::optional<rt::Window> TreeWindowHandle;
  ToolbarClass Toolbar;

  // Set by the search's prompt: the next search starts at row 1.
  bool SearchFromTop = false;

  // --- the window (window_layout.cpp)
  void PrepareWindow();

  // --- catalogue and tree (catalogue.cpp, tree_shape.cpp)
  void BuildMenuTree();
  void AddAdministrationBranch();
  void AddEvaluationBranch();
  void AddHelpBranch();
  void AddIfPermitted();
  // Sets the four colour fields of `entry` from its level.
  static void ColourEntry(MenuEntry& entry);
  void ExpandAll();
  void CollapseAll();
  // One node of ?List1 by its row: expanded (level positive) or collapsed (negative), when it
  // has children. False when nothing changed.
  bool SetNodeExpanded(long row, bool expanded);

  // --- launcher (launcher.cpp)
  void LaunchEntry();
  void LaunchEvaluation();
  void LaunchHelp();
  void RunAdministration();

  // --- search (search.cpp)
  void FindNextEntry();

  // Redraws the window from its variables, when it is open.
  void Redraw();

 private:
  bool Permitted();
};

// The text with every ":" turned into "_", over its length without trailing blanks.
void ColonsToUnderscores(rt::String<255>& text);

}  // namespace TULVA::treeapp
