// The rows of a list in a snapshot, one field at a time, for comparing whole sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/snapshot.h"

namespace testsupport {

std::vector<std::string> RowTexts(const rt::RowList& rows);
std::vector<std::string> RowTexts(const rt::ControlSnapshot& list);

// A row's level: its depth, negative for a closed node.
std::vector<std::int32_t> Levels(const rt::RowList& rows);
std::vector<std::int32_t> Levels(const rt::ControlSnapshot& list);

}  // namespace testsupport
