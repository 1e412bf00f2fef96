#include "runtime/snapshot.h"

#include "runtime/text.h"

namespace rt {

const ControlSnapshot* WindowSnapshot::Control(FieldNo no) const {
  for (const auto& control : controls) {
    if (control.layout.no == no) return &control;
  }
  return nullptr;
}

const ControlSnapshot* WindowSnapshot::Control(const std::string& name) const {
  // A blank name names no control, even one prepared without a name.
  if (Clip(name).empty()) return nullptr;
  for (const auto& control : controls) {
    if (SameName(control.layout.name, name)) return &control;
  }
  return nullptr;
}

}  // namespace rt
