/*
 * Copies one field out of each row, in order, so that a test can compare a whole list with one
 * expected vector; the snapshot overloads pass on their rows.
 */
#include "testsupport/rows.h"

namespace testsupport {

std::vector<std::string> RowTexts(const rt::RowList& rows) {
  std::vector<std::string> texts;
  for (const auto& row : rows) texts.push_back(row.text);
  return texts;
}

std::vector<std::string> RowTexts(const rt::ControlSnapshot& list) { return RowTexts(list.rows); }

std::vector<std::int32_t> Levels(const rt::RowList& rows) {
  std::vector<std::int32_t> levels;
  for (const auto& row : rows) levels.push_back(row.level);
  return levels;
}

std::vector<std::int32_t> Levels(const rt::ControlSnapshot& list) { return Levels(list.rows); }

}  // namespace testsupport
