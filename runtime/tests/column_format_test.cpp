#include "runtime/column_format.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

rt::ListColumn Column(int width, char alignment, int indent) {
  rt::ListColumn column;
  column.width = width;
  column.alignment = alignment;
  column.indent = indent;
  return column;
}

TEST(ListFormat, ReadsTheMenuListsAndOtherWellFormedFormats) {
  // The menu's tree list: 88 units, left with an indent of 2, the row's colours, an icon and a tree
  // level after the text, and its descriptive text.
  rt::ListColumn tree = Column(88, 'L', 2);
  tree.colours = tree.icon = tree.tree = true;
  tree.description = "Nombre del Procedimiento";
  // The one-line list: 400 units, left with an indent of 2, a right border, resizable, text picture.
  rt::ListColumn flat = Column(400, 'L', 2);
  flat.rightBorder = flat.resizable = true;
  flat.picture = "@s100";

  rt::ListColumn headed = Column(40, 'R', 0);
  headed.header = "Código";
  rt::ListColumn quoted = Column(12, 'C', 1);
  quoted.description = "it's";
  rt::ListColumn decimal = Column(7, 'D', 0);
  decimal.picture = "@n10.2";

  struct Case {
    std::string_view format;
    std::vector<rt::ListColumn> columns;
  };
  const Case cases[] = {
      {"88L(2)*ITQ'Nombre del Procedimiento'", {tree}},
      {"400L(2)|M@s100@", {flat}},
      {"40R~Código~", {headed}},
      {"12C(1)Q'it''s'", {quoted}},
      {"7D@n10.2@", {decimal}},
      {"88L(2)*ITQ'Nombre del Procedimiento'400L(2)|M@s100@", {tree, flat}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = rt::ParseListFormat(c.format);
    ASSERT_TRUE(parsed.has_value()) << c.format;
    EXPECT_EQ(*parsed, c.columns) << c.format;
  }
}

TEST(ListFormat, RefusesMalformedFormats) {
  const std::string_view cases[] = {
      "L(2)",                      // no width
      "88",                        // no alignment
      "88X",                       // not an alignment
      "88L(2",                     // indent not closed
      "88L()",                     // indent without a number
      "88L(x)",                    // indent not a number
      "88L(2)Q'Nombre",            // description not closed
      "88L(2)Q",                   // description without its text
      "88L~Nombre",                // header not closed
      "400L@s100",                 // picture not closed
      "400L@@",                    // empty picture
      "88L(2)*ITQ'x'?",            // unknown mark
      "88L**",                     // a mark given twice
      "88L~a~~b~",                 // two headers
      "99999999999L",              // width beyond any screen
      "88L(2)*ITQ'x'400",          // a second column without alignment
  };
  for (const auto format : cases) {
    EXPECT_FALSE(rt::ParseListFormat(format).has_value()) << format;
  }
}

}  // namespace
