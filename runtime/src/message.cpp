#include "runtime/message.h"

#include "runtime/display.h"
#include "runtime/secrets.h"
#include "thread_state.h"

namespace rt {

std::string MessageLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|' || c == '\n') {
      lines += '\n';
    } else if (c == '\r') {
      lines += '\n';
      // CR LF is one break: "a\r\nb" gives two lines, "a\r\rb" three.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += c;
    }
  }
  return lines;
}

Buttons Message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons,
                Buttons defaultButton, unsigned style) {
  MessageRequest request{MessageLines(text), std::string(caption), icon,
                         buttons == Button::None ? Button::Ok : buttons, defaultButton, style, ThisThread()};
  {
    auto self = detail::CurrentThread();
    std::lock_guard lock(self->mutex);
    request.window = self->ActiveWindow();
  }
  // The person sees the windows as they stand before the box asks.
  detail::PublishCallingThread();
  auto display = CurrentDisplay();
  if (!display) throw NoAnswer("no hay pantalla donde mostrar el mensaje \"" + MaskSecrets(request.text) + "\"");
  try {
    return display->Ask(request);
  } catch (const NoAnswer& none) {
    // Whatever display answered, the text that leaves with the exception carries no secret.
    throw NoAnswer(MaskSecrets(none.what()));
  }
}

}  // namespace rt
