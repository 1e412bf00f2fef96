// The column format of a list ("88L(2)*ITQ'Nombre del Procedimiento'"), parsed once into what every
// display reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct ListColumn {
  int width = 0;           // dialog units
  char alignment = 'L';    // 'L' left, 'R' right, 'C' centre, 'D' decimal
  int indent = 0;          // the number in brackets after the alignment
  bool colours = false;    // '*': the row's four colours follow the text in the record
  bool icon = false;       // 'I': an icon number follows
  bool tree = false;       // 'T': a tree level follows
  bool rightBorder = false;  // '|'
  bool resizable = false;  // 'M'
  std::string header;      // ~text~
  std::string description; // Q'text'
  std::string picture;     // @s100@ gives "@s100"
  friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

// The columns of a format, one after the other (an empty format has none); nothing when the
// format is malformed: no width or alignment, an unclosed text, an unknown or repeated mark.
std::optional<std::vector<ListColumn>> ParseListFormat(std::string_view format);

}  // namespace rt
