/*
 * Keeps, per field, the last text sent and its number, so that Shown prefers it to the snapshot's
 * value until a snapshot's inputTaken reaches that number.
 */
#include "runtime/sent_texts.h"

#include <algorithm>

namespace rt {

void SentTexts::Sent(const WindowSnapshot& shot, FieldNo field, std::string text, std::uint64_t number) {
  const auto* entry = shot.Control(field);
  if (entry == nullptr || entry->layout.secret) return;
  texts_[field] = {std::move(text), number};
}

void SentTexts::Answered(const WindowSnapshot& shot) {
  // The bound is inclusive: with inputTaken 5, text 5 goes and a later text 6 stays.
  std::erase_if(texts_, [&](const auto& sent) { return sent.second.second <= shot.inputTaken; });
}

const std::string* SentTexts::Pending(FieldNo field) const {
  const auto found = texts_.find(field);
  return found == texts_.end() ? nullptr : &found->second.first;
}

const std::string& SentTexts::Shown(const ControlSnapshot& entry) const {
  const auto* pending = Pending(entry.layout.no);
  return pending != nullptr ? *pending : entry.value;
}

}  // namespace rt
