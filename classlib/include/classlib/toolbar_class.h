// Forwards the buttons of a toolbar to the controls of the window that owns it.
#pragma once

#include <map>

#include "runtime/events.h"

namespace rt {
class Window;
}

class ToolbarClass {
 public:
  void Init();
  void Kill();
  // A press of `button` is handed on as an accepted event of `target`.
  void AddTarget(rt::FieldNo button, rt::FieldNo target);
  // Forwards the window's current event when it is a press of a toolbar button; true when it did.
  bool TakeEvent(rt::Window& window);

 private:
  std::map<rt::FieldNo, rt::FieldNo> targets_;
};
