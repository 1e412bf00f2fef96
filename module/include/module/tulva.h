// The evaluation area's menu module TULVA: its start-up and shutdown, and its tree window.
#pragma once

#include "suite/exported.h"
#include "suite/menu_host.h"

class ErrorClass;
class INIClass;

namespace TULVA {

// Starts the module and its siblings, once per process; either manager may be absent.
void INIT(ErrorClass* errors, INIClass* settings) SUITE_EXPORT_AS(TULVA_INIT_NAME);
// Shuts the siblings down, once per process, whether or not INIT ran.
void KILL() SUITE_EXPORT_AS(TULVA_KILL_NAME);
// The evaluation menu's tree window.
void TREEAPP() SUITE_EXPORT_AS(TULVA_TREEAPP_NAME);

}  // namespace TULVA
