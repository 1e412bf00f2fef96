// Levels that the window procedure's operations return, and the response codes of a run.
#pragma once

#include <cstdint>

struct Level {
  static constexpr std::uint8_t CarryOn = 0;  // carry on normally
  static constexpr std::uint8_t Refused = 3;  // the start-up was refused: the window does not open
  static constexpr std::uint8_t Handled = 5;  // the event is dealt with; process it no further
};

struct RequestResponse {
  static constexpr std::uint8_t Completed = 1;
  static constexpr std::uint8_t Cancelled = 2;
};
