// Scripting the sibling doubles: what the security service answers, and the suite's shared
// variables. Every call to them is in the call log (call_log.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/queue.h"
#include "runtime/threads.h"
#include "suite/menu_entry.h"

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

// A thread observer (rt::SubscribeThreads) that records "Start" for each thread started with a
// procedure of the siblings: its name as label, its texts, the stack size asked, who started it.
void RecordStart(const rt::ThreadEvent& event);
// Every thread that RecordStart heard of, in order.
std::vector<rt::ThreadNumber> StartedThreads();
void ForgetStartedThreads();

// What MIZ:GENAYUDA does to the tree queue it is handed, after recording it: nothing unless a test
// says otherwise (ResetSiblings forgets it).
void OnGenAyuda(std::function<void(rt::Queue<MenuEntry>&)> action);

// What a sibling's INIT or KILL does after recording its call, given the call's name ("DUNF:INIT"):
// nothing unless a test says otherwise; a test that sets it clears it again.
void OnLifecycleCall(std::function<void(const std::string&)> action);

}  // namespace doubles
