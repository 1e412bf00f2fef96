/*
 * Puts a policy and a settings file in a temporary folder, starts the service on them and collects
 * what it reports. Start writes both files and hands over to StartAgain, which loads the settings,
 * sets the user and calls INIT last. INIT gets pointers to the fixture's own error manager and
 * settings, so TearDown calls KILL while both still exist.
 */
#include "policy_files.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <stdexcept>

#include "suite/data.h"
#include "policy_store.h"
#include "suite/lifecycle.h"
#include "testsupport/files.h"
#include "testsupport/wait.h"

namespace security_service::testing {

const char* const ExamplePolicy = R"(; Politica de seguridad del Sistema de Evaluacion
[Usuario:JPEREZ]
Grupo=EVAL
Aplicacion=RRHH
Derechos=1,1,0,0        ; alta, modificacion, baja, solo consulta
OcultaArbol=0           ; "1": the menu hides itself after a launch
Paso=S
Version=3.2
Procedimientos=Tulva:TreeApp, KOPRE
[Grupo:EVAL]
Procedimientos=AyudasdelSistema, Miz:BrwTHY, Miz:TreeAyuda, Miz:GenAyuda, WOX045
[Procedimiento:Tulva:TreeApp]
Controles=1             ; control rules on for this procedure
Regla.EVAL.?Button7=1D
Regla.EVAL.?List1=2
Regla.ADM.?Button7=1
[Ayuda]
Tulva_TreeApp=Menu del area de evaluacion: busque, expanda y elija una opcion.
)";

void WriteInPlace(const std::filesystem::path& file, const std::string& text) { ::testsupport::WriteFile(file, text); }

void WriteByRename(const std::filesystem::path& file, const std::string& text) {
  // The new file sits in the same folder, so the rename stays on one filesystem and swaps the
  // whole content at once; a reader never meets a half-written policy.
  const auto fresh = std::filesystem::path(file.string() + ".new");
  ::testsupport::WriteFile(fresh, text);
  std::filesystem::rename(fresh, file);
}

void Remove(const std::filesystem::path& file) { std::filesystem::remove(file); }

ReportLog::ReportLog() {
  errors_.SetInteractive(false);
  errors_.SetLog([this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

std::vector<std::string> ReportLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t ReportLog::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void ServiceTest::TearDown() { WOX71::KILL(); }

void ServiceTest::Start(const std::string& policy, const std::string& user) {
  WriteInPlace(PolicyFile(), policy);
  WriteInPlace(SettingsFile(), "[Seguridad]\nPolitica=policy.ini\n");
  StartAgain(user);
}

void ServiceTest::StartAgain(const std::string& user) {
  // A failed assertion leaves only StartAgain: INIT is skipped, and the calling test runs on
  // unless it checks for a fatal failure.
  ASSERT_TRUE(settings_.Init(SettingsFile().string()));
  GLO::USUARIO.Set(rt::CString<31>(user));
  WOX71::INIT(&reports_.Errors(), &settings_);
}

}  // namespace security_service::testing
