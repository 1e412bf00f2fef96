/*
 * Turns a menu into tab-separated text in memory, header first and then the rows in queue order,
 * so the caller can write the file in one go.
 */
#include "help_index_text.h"

namespace miz {
namespace {

// A field never breaks its line or adds a column.
void AppendField(std::string& out, std::string_view field) {
  // One character replaces one, so "\r\n" becomes two spaces.
  for (const char c : field) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

std::string HelpIndexText(std::string_view procedure, std::string_view title, const rt::Queue<MenuEntry>& menu) {
  std::string out;
  AppendField(out, title);
  out += '\t';
  AppendField(out, procedure);
  out += '\n';
  // Queue rows count from 1, so the last one is Records() itself.
  for (long row = 1; row <= menu.Records(); ++row) {
    const MenuEntry& entry = menu.At(row);
    AppendField(out, entry.ORDEN.Clipped());
    out += '\t';
    out += std::to_string(entry.LEVEL);
    out += '\t';
    AppendField(out, entry.TEXTO.Clipped());
    out += '\t';
    AppendField(out, entry.PROCEDIMIENTO.Clipped());
    out += '\n';
  }
  return out;
}

}  // namespace miz
