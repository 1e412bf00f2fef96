// One entry of the evaluation menu's tree: what the tree list shows and what the help generator
// receives. The first seven fields are in the order that the tree list's format reads them.
#pragma once

#include <cstdint>

#include "runtime/text.h"

struct MenuEntry {
  rt::String<100> TEXTO;
  std::int32_t NORMALFG = 0;
  std::int32_t NORMALBG = 0;
  std::int32_t SELECTEDFG = 0;
  std::int32_t SELECTEDBG = 0;
  std::int32_t ICONO = 0;
  std::int32_t LEVEL = 0;  // magnitude = depth (1 = top); negative = collapsed
  std::uint8_t BOTON = 0;
  rt::String<3> ORDEN;
  rt::String<255> PROCEDIMIENTO;
  rt::String<30> PROCESO;
  rt::String<30> MODULO;
};
