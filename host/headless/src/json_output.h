// The JSON lines of a headless run: one object per change, in a stable form that integrators
// check the suite with. Every text passes through the secret mask first.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/events.h"
#include "runtime/message.h"
#include "runtime/snapshot.h"
#include "runtime/threads.h"
#include "script.h"

namespace host::json {

using Object = nlohmann::ordered_json;

// A control's kind as the lines name it: "boton", "lista", "casilla", ...
const char* KindName(rt::ControlKind kind);

// `number` is the window's number in this run's output (1, 2, ... in order of first showing).
Object Window(const rt::WindowSnapshot& snapshot, int number);
// The same in two parts, for a writer that keeps what it wrote of each control: the window without
// its last key, "controles", and one control of it.
Object WindowHeader(const rt::WindowSnapshot& snapshot, int number);
Object Control(const rt::ControlSnapshot& control);
Object WindowClosed(int number, rt::ThreadNumber thread, const std::string& name);
// `answer` empty: nobody answered.
Object Message(const rt::MessageRequest& request, std::optional<rt::Buttons> answer);
Object Notification(const rt::Notification& notification);
// `caption`: what the person chose the procedure by ("opcion"), left out when empty.
Object ThreadStarted(rt::ThreadNumber thread, const std::string& procedure, const rt::ProcedureParams& params,
                     const std::string& caption = {});
Object ThreadEnded(rt::ThreadNumber thread, const std::string& procedure, const std::string& caption = {});
Object Program(const std::string& program, const std::vector<std::string>& arguments);
Object Security(const std::string& operation, const std::vector<std::string>& arguments, const std::string& answer,
                const std::string& reason);
Object Step(const script::Step& step);
Object Log(const std::string& text);
Object Fault(rt::ThreadNumber thread, const std::string& text);
Object MenuShown(rt::ThreadNumber endedThread);
Object Error(const std::string& text, int line = 0);
// The menu's thread has ended: `reason` is "rechazado" (it never opened its window), "cerrado",
// "fallo" (it threw) or "apagado" (the host's shutdown ended it); `response` its GLOBALRESPONSE.
Object MenuEnded(rt::ThreadNumber thread, const std::string& reason, std::optional<int> response);
Object End(int code);

// One output line: the object with every registered secret masked, without a line break.
std::string Line(const Object& object);
// The same, masking the object itself rather than a copy of it.
std::string Line(Object&& object);
// `line` (one object from Line) with its sequence number in the run as its first key, "n".
std::string Numbered(const std::string& line, long sequence);

}  // namespace host::json
