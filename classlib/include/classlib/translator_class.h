// Run-time translation of a window's texts from a table; an empty table changes nothing.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace rt {
class Window;
}

class TranslatorClass {
 public:
  void Init();
  void Kill();
  void AddTranslation(std::string_view from, std::string_view to);
  // `text` translated, or unchanged when the table has no entry for it.
  std::string Translate(std::string_view text) const;
  // Translates the caption and the text of every control.
  void TranslateWindow(rt::Window& window) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> table_;
};
