// The security service WOX71 as scripted by a test; each operation recorded with its arguments.
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "doubles/call_log.h"
#include "doubles/siblings.h"
#include "runtime/threads.h"
#include "suite/data.h"
#include "suite/security.h"

namespace doubles {
namespace {

// The answers a test has set, under one mutex because operations may read them on other threads.
// The initial values equal those that ResetSiblings restores; change both together, or the first
// test would start from other answers than later ones.
struct Script {
  std::mutex mutex;
  std::map<std::string, std::uint8_t, std::less<>> verifi;
  std::uint8_t verifiOthers = 1;
  std::string leerspr = "0";
  std::map<std::string, std::string, std::less<>> leerscc;
};

Script& TheScript() {
  static Script script;
  return script;
}

// Must run on the thread that called the operation, since it reads that thread's number, request
// and response at this moment.
[[gnu::noinline]] void RecordOperation(const char* what, std::vector<std::string> arguments) {
  Record({.what = what,
          .arguments = std::move(arguments),
          .runtimeThread = rt::ThisThread(),
          .request = RD71::GLOBALREQUEST.Get(),
          .response = RD71::GLOBALRESPONSE.Get()});
}

}  // namespace

// Leaves two things as they are: the call log, which ClearCalls empties, and the action set
// through OnLifecycleCall.
void ResetSiblings() {
  {
    // The block releases the script's mutex before the steps below, which take mutexes of their
    // own.
    Script& script = TheScript();
    std::lock_guard lock(script.mutex);
    script.verifi.clear();
    script.verifiOthers = 1;
    script.leerspr = "0";
    script.leerscc.clear();
  }
  ForgetStartedThreads();
  // A null action becomes an empty std::function, which GENAYUDA tests for before calling.
  OnGenAyuda(nullptr);
  GLO::USUARIO.Set("");
  GLO::PASSWORD.Set("");
  GLO::GRUPO.Set("");
  GLO::COMPANIA.Set("");
  GLO::MODULO.Set("");
  GLO::QVARIA.Set(SessionVariables{});
  WOX::USUARIO.Set("");
  WOX::APLICACION.Set("");
  WOX::GRUPO.Set("");
  WOX::PROCESO.Set("");
  WOX::CNFOPCION.Set("");
  WOX::PASO.Set("");
  WOX::OCULTAARBOL.Set("");
  WOX::A_ADI.Set(0);
  WOX::A_MOD.Set(0);
  WOX::A_BOR.Set(0);
  WOX::A_VERONLY.Set(0);
}

void AnswerVerifi(std::string procedure, std::uint8_t answer) {
  Script& script = TheScript();
  std::lock_guard lock(script.mutex);
  // A second answer for the same name replaces the first.
  script.verifi[std::move(procedure)] = answer;
}

void AnswerVerifiOthers(std::uint8_t answer) {
  Script& script = TheScript();
  std::lock_guard lock(script.mutex);
  script.verifiOthers = answer;
}

void AnswerLeerspr(std::string answer) {
  Script& script = TheScript();
  std::lock_guard lock(script.mutex);
  script.leerspr = std::move(answer);
}

void AnswerLeerscc(std::string control, std::string answer) {
  Script& script = TheScript();
  std::lock_guard lock(script.mutex);
  script.leerscc[std::move(control)] = std::move(answer);
}

}  // namespace doubles

namespace WOX71 {

namespace {
// The name must match a scripted one exactly. After AnswerVerifi("A", 0), with the others left at
// 1, "A" gets 0 while "a" and "A " get 1.
[[gnu::noinline]] std::uint8_t Verifi(std::string user, std::string application, std::string procedure) {
  auto& script = doubles::TheScript();
  std::uint8_t answer = 0;
  {
    std::lock_guard lock(script.mutex);
    // Looked up before the recording below, which moves the procedure name away.
    auto it = script.verifi.find(procedure);
    answer = it != script.verifi.end() ? it->second : script.verifiOthers;
  }
  doubles::RecordOperation("O_VERIFI", {std::move(user), std::move(application), std::move(procedure)});
  return answer;
}

// The answer is the same for every application and procedure; the arguments are just recorded.
[[gnu::noinline]] std::string Leerspr(std::string application, std::string procedure) {
  auto& script = doubles::TheScript();
  std::string answer;
  {
    std::lock_guard lock(script.mutex);
    answer = script.leerspr;
  }
  doubles::RecordOperation("LEERSPR", {std::move(application), std::move(procedure)});
  return answer;
}

// The control alone selects the answer, and one without a scripted answer gets an empty string.
// Application, procedure, group and option affect just the record.
[[gnu::noinline]] std::string Leerscc(std::string application, std::string procedure, std::string control,
                                      std::string group, std::optional<std::uint8_t> option) {
  auto& script = doubles::TheScript();
  std::string answer;
  {
    std::lock_guard lock(script.mutex);
    auto it = script.leerscc.find(control);
    if (it != script.leerscc.end()) answer = it->second;
  }
  std::vector<std::string> arguments{std::move(application), std::move(procedure), std::move(control), std::move(group)};
  // An absent option leaves four arguments; an option of 3 adds a fifth, "3", as decimal text and
  // not as a character code.
  if (option) arguments.push_back(std::to_string(*option));
  doubles::RecordOperation("LEERSCC", std::move(arguments));
  return answer;
}

// Lists the control names without trailing blanks, then the number of fields. Controls A and B
// with three fields give {"A", "B", "campos=3"}; two empty queues give {"campos=0"}.
[[gnu::noinline]] void Wox045(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) {
  std::vector<std::string> arguments;
  for (long row = 1; row <= controls.Records(); ++row) {
    arguments.emplace_back(controls.At(row).NOMBRECONTROL.Clipped());
  }
  arguments.push_back("campos=" + std::to_string(fields.Records()));
  doubles::RecordOperation("WOX045", std::move(arguments));
}
}  // namespace

std::uint8_t O_VERIFI(std::string user, std::string application, std::string procedure) {
  return Verifi(std::move(user), std::move(application), std::move(procedure));
}

std::string LEERSPR(std::string application, std::string procedure) {
  return Leerspr(std::move(application), std::move(procedure));
}

std::string LEERSCC(std::string application, std::string procedure, std::string control, std::string group,
                    std::optional<std::uint8_t> option) {
  return Leerscc(std::move(application), std::move(procedure), std::move(control), std::move(group), option);
}

// Has no result to script, so recording is all it does.
void O_TRAERTF(std::string name, std::string application, std::string module, std::string procedure) {
  doubles::RecordOperation("O_TRAERTF", {std::move(name), std::move(application), std::move(module), std::move(procedure)});
}

void WOX045(rt::Queue<ControlNameRecord>& controls, rt::Queue<FieldNameRecord>& fields) { Wox045(controls, fields); }

}  // namespace WOX71
