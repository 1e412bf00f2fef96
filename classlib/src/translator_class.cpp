/*
 * Keeps a mutex-guarded table of exact source texts and their translations, used for single
 * strings or a whole window. A text without an entry comes back unchanged.
 */
#include "classlib/translator_class.h"

#include "runtime/window.h"

void TranslatorClass::Init() {
  std::lock_guard lock(mutex_);
  table_.clear();
}

void TranslatorClass::Kill() {
  std::lock_guard lock(mutex_);
  table_.clear();
}

void TranslatorClass::AddTranslation(std::string_view from, std::string_view to) {
  std::lock_guard lock(mutex_);
  table_.insert_or_assign(std::string(from), std::string(to));
}

std::string TranslatorClass::Translate(std::string_view text) const {
  std::lock_guard lock(mutex_);
  const auto found = table_.find(text);
  return found == table_.end() ? std::string(text) : found->second;
}

// Holds the lock for the whole pass, so the lambda searches table_ directly instead of calling
// Translate, which locks too. Field 0 is handled apart from the layout's controls.
void TranslatorClass::TranslateWindow(rt::Window& window) const {
  std::lock_guard lock(mutex_);
  if (table_.empty()) return;
  // Only texts with an entry are set, so an untranslated window is not redrawn for nothing.
  auto translate = [&](rt::FieldNo field) {
    const auto found = table_.find(window.Text(field));
    if (found != table_.end()) window.SetText(field, found->second);
  };
  translate(0);
  for (const rt::ControlLayout& control : window.Layout().controls) translate(control.no);
}
