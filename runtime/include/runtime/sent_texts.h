// Texts that a display's entries sent to one window and that the window has not taken yet. Until a
// snapshot says the window took a text (WindowSnapshot::inputTaken), the pictures still show the
// entry's older text: a display shows the text it sent in its place, and the next keys go on from
// it, so that nothing typed seems to vanish or comes back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "runtime/snapshot.h"

namespace rt {

class SentTexts {
 public:
  // `number`: what Input::Type returned for it. A secret's text is never kept.
  void Sent(const WindowSnapshot& shot, FieldNo field, std::string text, std::uint64_t number);
  // Forgets the texts that `shot` has taken.
  void Answered(const WindowSnapshot& shot);
  // The text sent from `field` that the window has not taken yet; null when there is none.
  const std::string* Pending(FieldNo field) const;
  // An entry's text as the screen stands: the pending text, else the snapshot's.
  const std::string& Shown(const ControlSnapshot& entry) const;

 private:
  std::map<FieldNo, std::pair<std::string, std::uint64_t>> texts_;
};

}  // namespace rt
