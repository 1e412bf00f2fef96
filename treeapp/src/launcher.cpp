// The launcher: the chosen entry, already in the record buffer, becomes a procedure started on a
// thread of its own, a direct call, the administration program, or the menu's close.
#include <optional>
#include <string>
#include <string_view>

#include "module/module_objects.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "runtime/threads.h"
#include "suite/data.h"
#include "suite/providers.h"
#include "suite/security.h"
#include "treeapp/tree_app.h"

namespace TULVA::treeapp {
namespace {

// Ignore ends the lookup without a start, so ThreadNo stays 0 and the menu stays visible, just as
// for a key that has no row in the table.
enum class Action { Start, Ignore, EvaluationHelp };

struct EvaluationKey {
  std::string_view key;
  Action action;
  // Null unless the action is Start, the one case that reads it.
  rt::Procedure procedure;
  int texts;  // how many texts it is started with: 0, 1 (the empty text) or 2 (empty, "C")
};

// First match wins.
const EvaluationKey EvaluationKeys[] = {
    {"Dunf:SlcHEVE", Action::Start, &DUNF::SLCHEVE, 0},
    {"Dunf:BrwHEV", Action::Start, &DUNF::BRWHEV, 0},
    {"Dunf:BrwHEVE", Action::Start, &DUNF::BRWHEVE, 0},
    {"?AutomaticoEvaluacion", Action::Ignore, nullptr, 0},
    {"Dunf:BrwFTE", Action::Start, &DUNF::BRWFTE, 0},
    {"Pq9:BrwHAB", Action::Start, &PQ9::BRWHAB, 0},
    {"Sent8:BrwIDD_p", Action::Start, &SENT8::BRWIDD_P, 0},
    {"Dunf:BrwHETV", Action::Start, &DUNF::BRWHETV, 0},
    {"Keb:BrwOFIOHAV", Action::Start, &KEB::BRWOFIOHAV, 0},
    {"SeNt8:BrwHABT", Action::Start, &SENT8::BRWHABT, 0},
    {"SeNt8:BrwHEVQ", Action::Start, &SENT8::BRWHEVQ, 0},
    {"?AyudaEvaluacion", Action::EvaluationHelp, nullptr, 0},
    {"Dunf:SlcFTE", Action::Start, &DUNF::SLCFTE, 0},
    {"Dunf:WndRptHEV", Action::Start, &DUNF::WNDRPTHEV, 0},
    {"Dunf:ValorizaHEVE", Action::Start, &DUNF::VALORIZAHEVE, 0},
    {"Dunf:BrwHEPA", Action::Start, &DUNF::BRWHEPA, 1},
    {"Dunf:CierreHEVE", Action::Start, &DUNF::CIERREHEVE, 0},
    {"Dunf:SlcHEVEc", Action::Start, &DUNF::SLCHEVEC, 0},
    {"Dunf:SlcHEPA", Action::Start, &DUNF::SLCHEPA, 2},
    {"Dunf:SlcHEVa", Action::Start, &DUNF::SLCHEVA, 0},
    {"Dunf:SlcHEVc", Action::Start, &DUNF::SLCHEVC, 0},
    {"Dunf:SlcHEVg", Action::Start, &DUNF::SLCHEVG, 0},
    {"Dunf:SlcHETVc", Action::Start, &DUNF::SLCHETVC, 0},
    {"Dunf:SlcHETVv", Action::Start, &DUNF::SLCHETVV, 1},
    {"Dunf:SlcOFIOHAV", Action::Start, &DUNF::SLCOFIOHAV, 0},
};

rt::ProcedureParams Texts(int count) {
  rt::ProcedureParams params;
  if (count >= 1) params.first = std::string();
  if (count >= 2) params.second = std::string("C");
  return params;
}

// What the person chose: the entry's caption, which goes with the thread to every display.
std::string Caption(const MenuEntry& entry) { return std::string(rt::Clip(entry.TEXTO.View())); }

// The entry's procedure key without trailing blanks, in upper case; leading blanks count.
std::string ProcedureKey(const MenuEntry& entry) { return rt::Upper(entry.PROCEDIMIENTO.Clipped()); }

// Only the literal is folded here, so key must already be in upper case. Folding lets the table
// write Sent8 and SeNt8 alike: both compare as SENT8.
bool Matches(std::string_view key, std::string_view literal) { return key == rt::Upper(literal); }

}  // namespace

// Works from the record buffer, so the chosen row must have been read with MenuQueue.Get before
// the call. The module field picks the branch, and a branch that starts a thread leaves its number
// in ThreadNo for the hiding step at the end.
void TreeApp::LaunchEntry() {
  // Cleared first, or an entry that starts nothing would hide the menu on the strength of the
  // previous launch's number.
  ThreadNo = 0;
  const std::string module = rt::Upper(QPRC.MODULO.Clipped());
  if (Matches(module, "Evaluacion")) {
    LaunchEvaluation();
  } else if (Matches(module, "Ayuda")) {
    LaunchHelp();
  } else if (Matches(module, "Salir")) {
    rt::Post(rt::Event::CloseWindow);
  } else {
    RunAdministration();
  }
  // Three conditions together: this launch started a thread, the hide option read at start-up is
  // "1", and the window exists. The host then receives the new thread's number.
  if (ThreadNo != 0 && HideTree.View() == "1" && TreeWindowHandle) {
    TreeWindowHandle->SetHidden(0, true);
    rt::Notify(NotifyLaunched, ThreadNo, HostThread);
  }
}

void TreeApp::LaunchEvaluation() {
  GLO::MODULO.Set("QAR");
  const std::string key = ProcedureKey(QPRC);
  for (const auto& entry : EvaluationKeys) {
    if (!Matches(key, entry.key)) continue;
    switch (entry.action) {
      case Action::Start:
        ThreadNo = static_cast<std::int32_t>(rt::Start(entry.procedure, StackBytes, Texts(entry.texts), Caption(QPRC)));
        break;
      case Action::Ignore:
        break;
      case Action::EvaluationHelp:
        FrameName = "Tulv:Frame";
        ColonsToUnderscores(FrameName);
        WOX71::O_TRAERTF(std::string(FrameName.Clipped()), std::string(WOX::APLICACION.Get().View()), "QAR",
                         "Tulv:Frame");
        break;
    }
    return;
  }
}

void TreeApp::LaunchHelp() {
  const std::string key = ProcedureKey(QPRC);
  if (Matches(key, "Miz:BrwTHY")) {
    ThreadNo = static_cast<std::int32_t>(rt::Start(&MIZ::BRWTHY, StackBytes, {.first = "Tulva:TreeApp"}, Caption(QPRC)));
  } else if (Matches(key, "Miz:TreeAyuda")) {
    ThreadNo = static_cast<std::int32_t>(rt::Start(&MIZ::TREEAYUDA, StackBytes, {.first = "Tulva:TreeApp"}, Caption(QPRC)));
  } else if (Matches(key, "Miz:GenAyuda")) {
    MIZ::GENAYUDA("Tulva:TreeApp", "Sistema de Evaluacion", MenuQueue);
  }
}

// Receives whatever module LaunchEntry does not name, so the key is checked before a program is
// run. Both administration entries carry KOPRE and pass.
void TreeApp::RunAdministration() {
  if (!Matches(ProcedureKey(QPRC), "KoPRE")) return;
  ProgramName = "KoPRE.exe";
  // RunArguments was joined in TreeWindowClass::Init, so the line is the program name, a blank and
  // five values parted by commas.
  RunCommand = std::string(ProgramName.Clipped()) + " " + std::string(RunArguments.Clipped());
  const rt::ProgramStart start = rt::RunProgram(RunCommand.View());
  if (start.started) return;
  // Without a report the user would click and see nothing. The command line carries the
  // password, so the report names the program only.
  if (ErrorClass* errors = ModuleErrorManager()) {
    std::string text = "No se pudo iniciar el programa de administracion " + std::string(ProgramName.Clipped());
    // An error of 0 adds no reason to the report.
    if (start.error != 0) text += ": " + rt::ProgramStartFault(start.error);
    errors->Throw(text);
  }
}

void ColonsToUnderscores(rt::String<255>& text) {
  // Measured once, since swapping one character for another cannot change it: Tulva:TreeApp
  // becomes Tulva_TreeApp, 13 characters both times.
  const std::size_t length = text.Clipped().size();
  for (std::size_t pos = 0; pos < length; ++pos) {
    if (text[pos] == ':') text[pos] = '_';
  }
}

}  // namespace TULVA::treeapp
