// The web display's message reader: whatever the page (or anyone with its cookie) sends, either it
// is refused with a Spanish reason, or it is one message whose every field is within its range,
// and writing that message out again and reading it back gives the same message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "webdisplay/protocol.h"

namespace {

using webdisplay::ClientMessage;
using Kind = ClientMessage::Kind;

// The message as the page writes it.
std::string Written(const ClientMessage& m) {
  nlohmann::json out;
  // Only the fields that a kind carries are written. Login and Type both keep their string in
  // `text`, which goes out as "password" for the first and as "v" for the second.
  switch (m.kind) {
    case Kind::Login: out = {{"t", "login"}, {"user", m.user}, {"password", m.text}}; break;
    case Kind::Key: out = {{"t", "key"}, {"w", m.window}, {"f", m.field}, {"k", m.key}}; break;
    case Kind::Press: out = {{"t", "press"}, {"w", m.window}, {"f", m.field}}; break;
    case Kind::Type: out = {{"t", "type"}, {"w", m.window}, {"f", m.field}, {"v", m.text}}; break;
    case Kind::Check: out = {{"t", "check"}, {"w", m.window}, {"f", m.field}, {"v", m.flag}}; break;
    case Kind::Highlight: out = {{"t", "highlight"}, {"w", m.window}, {"f", m.field}, {"r", m.row}}; break;
    case Kind::Choose: out = {{"t", "choose"}, {"w", m.window}, {"f", m.field}, {"r", m.row}}; break;
    case Kind::Expand: out = {{"t", "expand"}, {"w", m.window}, {"f", m.field}, {"r", m.row}}; break;
    case Kind::Collapse: out = {{"t", "collapse"}, {"w", m.window}, {"f", m.field}, {"r", m.row}}; break;
    case Kind::Focus: out = {{"t", "focus"}, {"w", m.window}, {"f", m.field}}; break;
    case Kind::Close: out = {{"t", "close"}, {"w", m.window}}; break;
    case Kind::Answer: out = {{"t", "answer"}, {"b", m.box}, {"button", m.button}}; break;
    case Kind::BoxKey: out = {{"t", "boxkey"}, {"b", m.box}, {"k", m.key}}; break;
    case Kind::ShowMenu: out = {{"t", "menu"}}; break;
    case Kind::Quit: out = {{"t", "quit"}}; break;
  }
  return out.dump();
}

// Compares the fields whatever the kind, so also those that Written leaves out. A stray row on a
// Close message, for example, would be lost in the writing and show up here as a difference.
bool Same(const ClientMessage& a, const ClientMessage& b) {
  return a.kind == b.kind && a.window == b.window && a.field == b.field && a.key == b.key && a.row == b.row &&
         a.box == b.box && a.button == b.button && a.flag == b.flag && a.user == b.user && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto read = webdisplay::ReadMessage(input);
  if (const auto* why = std::get_if<std::string>(&read)) {
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The limit of 200 counts bytes, prefix included.
    if (why->rfind("mensaje rechazado: ", 0) != 0 || why->size() > 200) std::abort();
    return 0;
  }
  const auto& message = std::get<ClientMessage>(read);
  if (input.size() > webdisplay::MaxMessage) std::abort();
  if (message.text.size() > webdisplay::MaxText || message.user.size() > webdisplay::MaxText) std::abort();
  // The mask lets through keys from 0 to 0x7FF; 0x800 leaves a bit standing and aborts.
  if ((message.key & ~0x7FF) != 0 || message.row < 0 || message.field < 0) std::abort();
  // No button or exactly one bit passes: 4 & 3 is 0, while 6 & 5 is 4 and aborts.
  if (message.button != 0 && (message.button & (message.button - 1)) != 0) std::abort();
  // Written's dump() throws on a string that is not valid UTF-8 and nothing here catches it, so
  // accepting such text ends the run as surely as an abort does.
  const auto again = webdisplay::ReadMessage(Written(message));
  if (!std::holds_alternative<ClientMessage>(again) || !Same(std::get<ClientMessage>(again), message)) std::abort();
  return 0;
}
