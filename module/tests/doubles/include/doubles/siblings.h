// Scripting the sibling doubles: what the security service answers, and the suite's shared
// variables. Every call to them is in the call log (call_log.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/threads.h"

namespace doubles {

// Everything admitted, control rules off (LEERSPR answers "0"), no control rules, no thread
// starter recording; the shared variables blank or 0.
void ResetSiblings();

// O_VERIFI's answer for a procedure name exactly as the service receives it, and for every name
// without an answer of its own.
void AnswerVerifi(std::string procedure, std::uint8_t answer);
void AnswerVerifiOthers(std::uint8_t answer);
void AnswerLeerspr(std::string answer);
// LEERSCC's answer for one control ("?Button7").
void AnswerLeerscc(std::string control, std::string answer);

// The exported name of a procedure of the option providers ("DUNF:SLCHEVE"); empty when unknown.
std::string ProcedureName(rt::Procedure procedure);

// A starter for the module's thread starts: records "Start" (the procedure's name as label, its
// texts, the stack size asked), then starts the thread with the runtime.
rt::ThreadNumber RecordingStart(rt::Procedure procedure, std::size_t stackBytes, rt::ProcedureParams params);
// Every thread that RecordingStart started, in order.
std::vector<rt::ThreadNumber> StartedThreads();
void ForgetStartedThreads();

}  // namespace doubles
