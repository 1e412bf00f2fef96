// TreeWindow's handling of events: buttons, the two lists, the search box, the host's requests,
// the window's size, the hot keys, and the expanders of single nodes.
#include <string>

#include "module/module_objects.h"
#include "runtime/events.h"
#include "runtime/keys.h"
#include "runtime/message.h"
#include "runtime/text.h"
#include "runtime/threads.h"
#include "suite/data.h"
#include "suite/providers.h"
#include "suite/security.h"
#include "treeapp/tree_window.h"

namespace TULVA::treeapp {

using BYTE = WindowManager::BYTE;

namespace {
// A new size of the window leaves ?List1 where it is and gives it the window's size less these, in
// the window's own units.
constexpr int ListWidthMargin = 9;
constexpr int ListHeightMargin = 89;
}  // namespace

// The base class runs first and its level is what the caller gets, except when the chosen row of
// ?List1 cannot be read: that returns Level::Handled at once.
BYTE TreeWindowClass::TakeAccepted() {
  const BYTE result = WindowManager::TakeAccepted();
  rt::Window& window = *Window();
  switch (window.CurrentField()) {
    case Field::Button1:
      Update();
      // The new thread's number is not stored in app_.ThreadNo, so ?Button4 goes on reporting the
      // thread recorded there before.
      rt::Start(&PIRDA::BRWBAT, StackBytes, {}, window.SpokenName(Field::Button1));
      Reset(0);
      break;
    case Field::List1:
      app_.SelectedRow = static_cast<std::int32_t>(window.SelectedRow(Field::List1));
      // Get loads the row into the queue's buffer, where LaunchEntry finds the module, procedure
      // and text. Row 0, with nothing highlighted, fails here; going on would launch from whatever
      // the buffer then held.
      if (!app_.MenuQueue.Get(app_.SelectedRow)) return Level::Handled;
      app_.LaunchEntry();
      window.Select(Field::List1, app_.SelectedRow);
      window.SetSetting(0, Setting::WindowLaunch, SettingValue::WindowLaunchAfterLaunch);
      window.Display();
      Update();
      break;
    case Field::loc_find:
      app_.FindNextEntry();
      break;
    case Field::List2: {
      // Expanding first keeps the chosen row from lying inside a collapsed branch. ExpandAll
      // leaves the buffer on the last row, so the chosen one is read afterwards; its number is the
      // same in both lists.
      app_.ExpandAll();
      const long row = window.SelectedRow(Field::List2);
      app_.MenuQueue.Get(row);
      window.Select(Field::List1, row);
      // In exact mode the choice also launches: the posted event comes back through the
      // Field::List1 case, which reads the row selected just above.
      if (app_.LOC.EXACT != 0) {
        rt::PressKey(rt::Key::MouseLeft2);
        rt::Post(rt::Event::Accepted, Field::List1);
      }
      break;
    }
    case Field::Button7:
      Update();
      app_.ExpandAll();
      app_.RowIndex = 1;
      app_.MenuQueue.Get(1);
      window.Display();
      break;
    case Field::Button4:
      Update();
      window.SetHidden(0, true);
      rt::Notify(NotifyLaunched, app_.ThreadNo, HostThread);
      break;
    case Field::Button8:
      Update();
      app_.CollapseAll();
      break;
    default:
      break;
  }
  return result;
}

BYTE TreeWindowClass::TakeNewSelection() {
  const BYTE result = WindowManager::TakeNewSelection();
  rt::Window& window = *Window();
  if (window.CurrentField() == Field::List1) {
    app_.RowIndex = static_cast<std::int32_t>(window.SelectedRow(Field::List1));
    app_.MenuQueue.Get(app_.RowIndex);
    app_.LOC.FIND = app_.QPRC.TEXTO.Clipped();
    window.Display();
  }
  return result;
}

BYTE TreeWindowClass::TakeWindowEvent() {
  rt::Window& window = *Window();
  // A stray Esc must not end the whole run: the menu ends by "Salir", its close box or the
  // frame, never by the key that cancels a dialog.
  if (window.CurrentEvent() == rt::Event::AlertKey && window.CurrentKey() == rt::Key::Esc) return Level::Handled;
  switch (window.CurrentEvent()) {
    case ShowAgainEvent:
      window.SetHidden(0, false);
      window.Display();
      break;
    case HostRequestEvent:
      if (GLO::QVARIA.Get().LongAt(SessionVariables::HostRequestOffset) != 0) {
        window.SetSetting(0, Setting::WindowHost, SettingValue::WindowHostAsked);
      }
      break;
    case rt::Event::Sized: {
      const rt::Rect size = window.Position(0);
      // A window of 232 by 372 gives a list of 232 - 9 = 223 by 372 - 89 = 283. Working from the
      // window's size, not the list's last one, keeps repeated changes from adding up.
      window.SetSize(Field::List1, size.width - ListWidthMargin, size.height - ListHeightMargin);
      break;
    }
    default:
      break;
  }
  const BYTE result = WindowManager::TakeWindowEvent();
  // ReopenAtSavedProcess selected this row during Init; it is selected again once the base class
  // has handled the opening. Zero means no row is waiting, so clearing it makes this happen once.
  if (window.CurrentEvent() == rt::Event::OpenWindow && reopenedAt_ != 0) {
    window.Select(Field::List1, reopenedAt_);
    reopenedAt_ = 0;
  }
  if (window.CurrentEvent() == rt::Event::AlertKey) {
    // A level other than CarryOn replaces the base class's result; otherwise that result stands.
    const BYTE level = TakeHotKey();
    if (level != Level::CarryOn) return level;
  }
  return result;
}

// Returns Level::Handled when Alt+F12 is not answered with Yes or the check answers 0. Help, an
// opened definition and keys it does not know give Level::CarryOn.
BYTE TreeWindowClass::TakeHotKey() {
  rt::Window& window = *Window();
  if (window.CurrentKey() == rt::Key::AltF11 || window.CurrentKey() == rt::Key::F1) {
    app_.FrameName = "Tulva:TreeApp";
    ColonsToUnderscores(app_.FrameName);
    WOX71::O_TRAERTF(std::string(app_.FrameName.Clipped()), std::string(WOX::APLICACION.Get().View()), "tulva",
                     "Tulva:TreeApp");
  } else if (window.CurrentKey() == rt::Key::AltF12) {
    const std::string caption = rt::Upper("tulva") + " VERSION " + std::string(WOX::CNFOPCION.Get().Clipped());
    rt::Buttons answer = rt::Button::Cancel;
    try {
      answer = rt::Message("Define Seguridad en tulva| para el Procedimiento :| ? Tulva:TreeApp", caption,
                           rt::Icon::Information, rt::Button::Yes | rt::Button::Cancel, rt::Button::Cancel, 2);
    } catch (const rt::NoAnswer&) {
      // Nobody could answer: as if Cancel.
    }
    if (answer != rt::Button::Yes) return Level::Handled;
    // Set before the check, and left set when the check answers 0.
    WOX::PROCESO.Set("Tulva:TreeApp");
    if (WOX71::O_VERIFI(std::string(WOX::USUARIO.Get().View()), std::string(WOX::APLICACION.Get().View()),
                        "WOX045") == 0) {
      return Level::Handled;
    }
    WOX71::WOX045(app_.WOXQUEUECTL, app_.WOXQUEUECMP);
  }
  return Level::CarryOn;
}

BYTE TreeWindowClass::TakeFieldEvent() {
  const BYTE result = WindowManager::TakeFieldEvent();
  rt::Window& window = *Window();
  const rt::EventCode event = window.CurrentEvent();
  if (window.CurrentField() != Field::List1 || (event != rt::Event::ExpandNode && event != rt::Event::CollapseNode)) {
    return result;
  }
  const long row = window.CurrentRow();
  // Row 0 falls back on the highlighted row. SetNodeExpanded itself ignores rows out of range,
  // entries without children and nodes already in the wanted state, so its answer is not needed.
  app_.SetNodeExpanded(row != 0 ? row : window.SelectedRow(Field::List1), event == rt::Event::ExpandNode);
  return result;
}

}  // namespace TULVA::treeapp
