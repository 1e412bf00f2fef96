// TreeWindow's start-up and shutdown.
#include <string>
#include <string_view>

#include "classlib/error_class.h"
#include "module/module_objects.h"
#include "runtime/events.h"
#include "runtime/keys.h"
#include "runtime/text.h"
#include "suite/data.h"
#include "suite/security.h"
#include "treeapp/tree_window.h"

namespace TULVA::treeapp {
namespace {

constexpr std::string_view ProcedureName = "Tulva:TreeApp";

// The controls whose use the security service rules, in the order it is asked about them.
constexpr std::string_view GuardedControls[] = {"?Button1", "?loc:find", "?Button7", "?Button4", "?Button8"};

// A null-terminated value's first character, or a blank when it is empty.
std::string FirstOrBlank(std::string_view text) { return text.empty() ? std::string(" ") : std::string(1, text[0]); }

// The request with which Run starts another procedure for a user who holds none of the four rights.
constexpr std::uint8_t RequestWithoutRights = 6;
// The request under which a control rule "2" disables its control.
constexpr std::uint8_t RuleTwoRequest = 2;

}  // namespace

using BYTE = WindowManager::BYTE;

// The order matters: the caller's values are saved before they are overwritten, the access check
// comes before the window opens, and the tree is built before a row is looked up in it.
BYTE TreeWindowClass::Init() {
  if (ErrorClass* errors = ModuleErrorManager()) errors->SetProcedureName(ProcedureName);
  // Taken before PROCESO receives this procedure's name below; ReopenAtSavedProcess needs the
  // earlier value.
  app_.SavedProcess = WOX::PROCESO.Get().View();
  // Taken before GLOBALREQUEST is set to 0 below; ApplyControlRules compares it with
  // RuleTwoRequest.
  Request = RD71::GLOBALREQUEST.Get();
  const BYTE level = WindowManager::Init();
  if (level != Level::CarryOn) return level;

  FirstField = Field::Button1;
  VCRRequest = &RD71::VCRREQUEST.Get();
  Errors = ModuleErrorManager();
  AddItem(app_.Toolbar);
  RD71::GLOBALREQUEST.Get() = 0;
  RD71::GLOBALRESPONSE.Get() = 0;
  if (ModuleTranslator) AddItem(*ModuleTranslator);
  WOX::PROCESO.Set(ProcedureName);

  // An answer of 0 ends the start-up before the window is opened or the tree is built.
  if (WOX71::O_VERIFI(std::string(WOX::USUARIO.Get().View()), std::string(WOX::APLICACION.Get().View()),
                      std::string(ProcedureName)) == 0) {
    return Level::Refused;
  }
  // The sum is 0 when all four rights are 0, and Run then replaces the request it is given.
  app_.InitFlag = static_cast<std::uint8_t>(WOX::A_ADI.Get() + WOX::A_MOD.Get() + WOX::A_BOR.Get() + WOX::A_VERONLY.Get());

  rt::Window& window = *app_.TreeWindowHandle;
  Open(window, nullptr);
  window.SetText(0, "Sistema de Evaluacion");
  window.SetSetting(0, Setting::WindowFirst, SettingValue::WindowFirstAtStart);
  window.SetSetting(0, Setting::WindowSecond, SettingValue::WindowSecondAtStart);
  window.SetSetting(0, Setting::WindowLaunch, SettingValue::WindowLaunchAtStart);

  const std::string paso(WOX::PASO.Get().View());  // one character: a blank when empty
  app_.RunArguments = std::string(GLO::USUARIO.Get().View()) + "," + std::string(GLO::PASSWORD.Get().View()) + "," +
                      paso + "," + std::string(GLO::GRUPO.Get().View()) + "," +
                      std::string(GLO::COMPANIA.Get().View());

  app_.MenuQueue.Free();
  app_.BuildMenuTree();
  // Needs the finished queue, since a row's sign depends on the depth of the row after it.
  app_.CollapseAll();

  app_.HideTree = FirstOrBlank(WOX::OCULTAARBOL.Get().View());
  window.Alert(rt::Key::AltF12);
  window.SetSetting(Field::List1, Setting::ListFirst, SettingValue::ListFirstAtStart);

  app_.WOXQUEUECTL.Free();
  app_.ControlFlag = FirstOrBlank(WOX71::LEERSPR(std::string(WOX::APLICACION.Get().View()), std::string(ProcedureName)));
  ApplyControlRules();

  window.Alert(rt::Key::AltF11);
  window.Alert(rt::Key::F1);  // the key every program has for its help: the same as Alt+F11
  // Comes after the three hot keys, so they stand ahead of the class library's own keys in the
  // window's alerts.
  SetAlerts();
  rt::Notify(NotifyStarted, 0, HostThread);
  // Needs the open window and the built tree. When it finds the saved procedure it expands
  // everything, undoing the CollapseAll above.
  ReopenAtSavedProcess();
  return level;
}

// Lists the guarded controls in WOXQUEUECTL even when the rules are off, because Alt+F12 hands
// that queue to WOX045. The security service is asked about them only when ControlFlag is "1".
void TreeWindowClass::ApplyControlRules() {
  rt::Window& window = *app_.TreeWindowHandle;
  const bool rulesOn = app_.ControlFlag.View() == "1";
  for (const std::string_view control : GuardedControls) {
    app_.WOXQUEUECTL.Buffer().NOMBRECONTROL = control;
    app_.WOXQUEUECTL.Add();
    if (!rulesOn) continue;
    const std::string answer = WOX71::LEERSCC(std::string(WOX::APLICACION.Get().View()), std::string(ProcedureName),
                                              std::string(control), std::string(WOX::GRUPO.Get().View()));
    // The first character is the rule, the second its kind; a shorter answer leaves the missing
    // part empty. "1D" disables the control, "1" alone hides it, and "2" alone does nothing
    // because its kind is blank.
    app_.SCC.SCCNOEJEC = answer.size() >= 1 ? answer.substr(0, 1) : std::string();
    app_.SCC.SCCVER = answer.size() >= 2 ? answer.substr(1, 1) : std::string();
    const rt::FieldNo field = window.FieldByName(control);
    const std::string_view kind = app_.SCC.SCCVER.View();
    if (app_.SCC.SCCNOEJEC.View() == "1") {
      if (kind == "D" || kind == "d") {
        window.SetDisabled(field, true);
      } else {
        window.SetHidden(field, true);
      }
    } else if (app_.SCC.SCCNOEJEC.View() == "2" && Request == RuleTwoRequest && !app_.SCC.SCCVER.Blank()) {
      window.SetDisabled(field, true);
    }
  }
}

void TreeWindowClass::ReopenAtSavedProcess() {
  if (app_.SavedProcess.Blank()) return;
  app_.QPRC.PROCEDIMIENTO = rt::Upper(app_.SavedProcess.Clipped());
  if (!app_.MenuQueue.GetByKey(&MenuEntry::PROCEDIMIENTO)) return;
  // Kept before ExpandAll, which walks the queue and leaves its buffer on the last row; the Get
  // after it brings the found row back.
  const long position = app_.MenuQueue.Pointer();
  app_.ExpandAll();
  app_.MenuQueue.Get(position);
  app_.TreeWindowHandle->Select(Field::List1, position);
  // TakeWindowEvent selects this row again when the window opens.
  reopenedAt_ = position;
}

// The queue is emptied and the procedure's name cleared only when the base class returns CarryOn;
// another level goes straight back to the caller.
BYTE TreeWindowClass::Kill() {
  const BYTE level = WindowManager::Kill();
  if (level != Level::CarryOn) return level;
  app_.MenuQueue.Free();
  if (ErrorClass* errors = ModuleErrorManager()) errors->SetProcedureName();
  return Level::CarryOn;
}

// With no rights the request passed in is ignored and RequestWithoutRights is used, whichever
// procedure is run.
BYTE TreeWindowClass::Run(std::uint16_t number, BYTE request) {
  if (app_.InitFlag == 0) request = RequestWithoutRights;
  return WindowManager::Run(number, request);
}

}  // namespace TULVA::treeapp
