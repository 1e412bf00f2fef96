// The help of a frame, shown in a window of its own on the calling thread.
#pragma once

#include <string>
#include <string_view>

namespace security_service {

struct HelpContent {
  std::string procedure;  // names the window: "Ayuda - <procedure>"
  std::string text;       // the help, or a line that says there is none
  std::string origin;     // module and application
};

HelpContent MakeHelpContent(const std::string* help, std::string_view application, std::string_view module,
                            std::string_view procedure);

// Returns when the user closes the window.
void RunHelpWindow(const HelpContent& content);

}  // namespace security_service
