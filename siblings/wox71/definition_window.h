// The security definition of a window's controls, shown in a window of its own on the calling
// thread: each guarded control with its rule for the user's group.
#pragma once

#include <string>
#include <string_view>

#include "runtime/queue.h"

namespace security_service {

struct DefinitionRow {
  std::string text;
};

struct DefinitionContent {
  std::string procedure;  // names the window: "Seguridad - <procedure>"
  std::string status;     // what the rules stand on
  rt::Queue<DefinitionRow> controls;
  rt::Queue<DefinitionRow> fields;  // the fields list shows only when there are some
};

// "Expandir Todo [?Button7]: deshabilitado (1D)": the control by what a person reads on it, its
// name in brackets; by its name alone when it has no caption ("?Button7: ..."). A control without
// a rule shows "sin restriccion".
std::string DescribeControl(std::string_view control, std::string_view caption, std::string_view rule);
// "NOMBRE (ARCHIVO)".
std::string DescribeField(std::string_view field, std::string_view file);

// Returns when the user closes the window.
void RunDefinitionWindow(const DefinitionContent& content);

}  // namespace security_service
