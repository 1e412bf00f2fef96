// The buttons a message box offers where a display draws them itself (the terminal, the web page):
// which, in what order, the one marked first, and what a key or a close without a button answers.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "runtime/keys.h"
#include "runtime/message.h"

namespace rt {

struct BoxButton {
  Buttons button;
  const char* text;  // "&" before the accelerator
};

// Every button a box can offer, in the order a box shows them, by the names a script answers with;
// each underlined letter is its own.
inline constexpr BoxButton BoxButtons[] = {
    {Button::Ok, "&Aceptar"},   {Button::Yes, "&Si"},          {Button::No, "&No"},
    {Button::Abort, "A&bortar"}, {Button::Retry, "&Reintentar"}, {Button::Ignore, "&Ignorar"},
    {Button::Cancel, "&Cancelar"}, {Button::Help, "A&yuda"},
};

// The buttons of one box, in the order shown, and the one marked.
struct BoxChoice {
  std::vector<Buttons> offered;
  std::size_t current = 0;
};

// The buttons a request names (Ok alone when it names none), the default one marked (else the
// first).
BoxChoice Offered(Buttons buttons, Buttons defaultButton);

bool Offers(const BoxChoice& box, Buttons button);

// What a box closed without a button answers: Cancel, No or Ok, the first it offers.
Buttons Dismissed(const BoxChoice& box);

// A key on a box: Left, Right, Tab and Shift+Tab move the mark and answer nothing; Enter and Space
// answer with the marked button, Esc as Dismissed does, a letter alone or with Alt with the button
// it underlines. Any other key answers nothing.
std::optional<Buttons> BoxKey(BoxChoice& box, KeyCode key);

}  // namespace rt
