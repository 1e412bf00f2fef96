// The security service WOX71: which procedures, programs and controls a user may use. Every
// operation runs on the calling thread; texts pass by value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/queue.h"
#include "runtime/text.h"
#include "suite/exported.h"

// A guarded control of a window, as the security definition receives it.
struct ControlNameRecord {
  rt::String<41> NOMBRECONTROL;
};
// A guarded field of a file.
struct FieldNameRecord {
  rt::String<41> NOMBRECAMPO;
  rt::String<41> ARCHIVO;
};

namespace WOX71 {
// 0 refuses, any other value allows.
std::uint8_t O_VERIFI(std::string user, std::string application, std::string procedure) SUITE_EXPORT_AS("O_VERIFI");
// The control-rules switch of a procedure: "1" turns its control rules on.
std::string LEERSPR(std::string application, std::string procedure) SUITE_EXPORT_AS("LEERSPR");
// The rule of one control for a group: first character "1" or "2" restricts the control, the
// second tells how ("D": disable).
std::string LEERSCC(std::string application, std::string procedure, std::string control, std::string group,
                    std::optional<std::uint8_t> option = std::nullopt) SUITE_EXPORT_AS("LEERSCC");
// Opens the help of a frame in a window of its own and returns when the user closes it.
void O_TRAERTF(std::string name, std::string application, std::string module, std::string procedure)
    SUITE_EXPORT_AS("O_TRAERTF");
// Opens the security definition of a window's controls and returns when the user closes it.
void WOX045(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) SUITE_EXPORT_AS("WOX045");
}  // namespace WOX71
