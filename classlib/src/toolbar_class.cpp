/*
 * Turns an accepted toolbar button into an Accepted event posted for the field mapped to it, and
 * returns true so the caller stops handling the original event.
 */
#include "classlib/toolbar_class.h"

#include "runtime/window.h"

void ToolbarClass::Init() { targets_.clear(); }

void ToolbarClass::Kill() { targets_.clear(); }

void ToolbarClass::AddTarget(rt::FieldNo button, rt::FieldNo target) { targets_.insert_or_assign(button, target); }

bool ToolbarClass::TakeEvent(rt::Window& window) {
  if (window.CurrentEvent() != rt::Event::Accepted) return false;
  const auto found = targets_.find(window.CurrentField());
  if (found == targets_.end()) return false;
  window.Post(rt::Event::Accepted, found->second);
  return true;
}
