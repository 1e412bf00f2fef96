// What the evaluation menu and its host agree on: the module's file and the entry points found in
// it by name, the menu thread's stack, the events the host posts to the menu's thread, the
// notifications the menu sends back to the host's thread, and the sizes of the identity's texts.
#pragma once

#include <cstddef>

#include "runtime/events.h"
#include "runtime/threads.h"
#include "suite/data.h"

// The exported names as string literals, for SUITE_EXPORT_AS.
#define TULVA_INIT_NAME "TULVA:INIT"
#define TULVA_TREEAPP_NAME "TULVA:TREEAPP"
#define TULVA_KILL_NAME "TULVA:KILL"

namespace MenuHost {

constexpr const char* ModuleFile = "libTULVA.so";
constexpr const char* InitEntry = TULVA_INIT_NAME;        // void(ErrorClass*, INIClass*)
constexpr const char* TreeAppEntry = TULVA_TREEAPP_NAME;  // void(), on a thread of its own
constexpr const char* KillEntry = TULVA_KILL_NAME;        // void()

// The stack that the menu's thread, and each procedure it starts, asks for.
constexpr std::size_t StackBytes = 25000;

// The host's own thread, which the menu notifies.
constexpr rt::ThreadNumber HostThread = 1;

// Posted by the host to the menu's thread: show the hidden menu again.
constexpr rt::EventCode ShowMenuEvent = 99999;
// Posted by the host to the menu's thread: a request, read from the LONG at this offset of
// GLO:QVARIA.
constexpr rt::EventCode HostRequestEvent = 1024;
constexpr std::size_t HostRequestOffset = SessionVariables::HostRequestOffset;

// Notification codes the menu sends to HostThread.
constexpr long NotifyStarted = 1;   // the menu's window is open
constexpr long NotifyLaunched = 2;  // a procedure started (its thread as parameter, 0: none)

// The characters the suite's identity texts hold, without the terminator.
constexpr std::size_t UserChars = decltype(GLO::USUARIO.Get())::Capacity();
constexpr std::size_t GroupChars = decltype(GLO::GRUPO.Get())::Capacity();
constexpr std::size_t CompanyChars = decltype(GLO::COMPANIA.Get())::Capacity();
constexpr std::size_t PasswordChars = decltype(GLO::PASSWORD.Get())::Capacity();

}  // namespace MenuHost
