// The procedures of the option providers that the menu starts on threads of their own (each takes
// the texts it was started with) or calls directly.
#pragma once

#include <string>

#include "runtime/queue.h"
#include "runtime/threads.h"
#include "suite/exported.h"
#include "suite/menu_entry.h"

#define SUITE_PROCEDURE(module, name) \
  void name(const rt::ProcedureParams& params) SUITE_EXPORT_AS(#module ":" #name);

// X(module, procedure) for every procedure that starts on a thread of its own.
#define SUITE_STARTED_PROCEDURES(X) \
  X(DUNF, SLCHEVE) X(DUNF, BRWHEV) X(DUNF, BRWHEVE) X(DUNF, BRWFTE) X(DUNF, BRWHETV) \
  X(DUNF, SLCFTE) X(DUNF, WNDRPTHEV) X(DUNF, VALORIZAHEVE) X(DUNF, BRWHEPA) X(DUNF, CIERREHEVE) \
  X(DUNF, SLCHEVEC) X(DUNF, SLCHEPA) X(DUNF, SLCHEVA) X(DUNF, SLCHEVC) X(DUNF, SLCHEVG) \
  X(DUNF, SLCHETVC) X(DUNF, SLCHETVV) X(DUNF, SLCOFIOHAV) \
  X(PQ9, BRWHAB) X(SENT8, BRWIDD_P) X(SENT8, BRWHABT) X(SENT8, BRWHEVQ) \
  X(KEB, BRWOFIOHAV) X(PIRDA, BRWBAT) X(MIZ, BRWTHY) X(MIZ, TREEAYUDA)

#define SUITE_DECLARE_PROCEDURE(module, name) namespace module { SUITE_PROCEDURE(module, name) }
SUITE_STARTED_PROCEDURES(SUITE_DECLARE_PROCEDURE)
#undef SUITE_DECLARE_PROCEDURE

namespace MIZ {
// Writes a help index of the menu (one line per entry: order, level, caption, procedure) to the
// file named in the settings, and tells the user where.
void GENAYUDA(std::string procedure, std::string title, rt::Queue<MenuEntry>& menu) SUITE_EXPORT_AS("MIZ:GENAYUDA");
}  // namespace MIZ
