// What a question to the service costs now that the asking thread checks the policy itself: the
// watch's queue read without blocking and the path's file looked up, against those two system
// calls bare and against the answer from memory alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "policy.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"

namespace {

const char* const Text = "[Usuario:BANCO]\nGrupo=EVAL\nAplicacion=RRHH\nProcedimientos=KOPRE, Tulva:TreeApp\n";

// A policy in a folder of its own, as deep as an installed one.
struct Place {
  std::filesystem::path folder;
  std::filesystem::path policy;
  Place() {
    char name[] = "/tmp/wox71-banco-XXXXXX";
    folder = ::mkdtemp(name);
    std::filesystem::create_directories(folder / "etc" / "sistema-evaluacion");
    policy = folder / "etc" / "sistema-evaluacion" / "seguridad.ini";
    std::ofstream(policy) << Text;
    std::ofstream(folder / "suite.ini") << "[Seguridad]\nPolitica=" << policy.string() << "\n";
  }
  ~Place() { std::filesystem::remove_all(folder); }
};

void Question(benchmark::State& state) {
  Place place;
  INIClass settings;
  ErrorClass errors;
  errors.SetInteractive(false);
  if (!settings.Init((place.folder / "suite.ini").string())) std::abort();
  GLO::USUARIO.Set(rt::CString<31>("BANCO"));
  WOX71::INIT(&errors, &settings);
  for (auto _ : state) {
    if (WOX71::O_VERIFI("BANCO", "RRHH", "KOPRE") != 1) std::abort();
  }
  WOX71::KILL();
}

void TwoSystemCalls(benchmark::State& state) {
  Place place;
  const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(notify, place.policy.c_str(), IN_MODIFY);
  char buffer[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(::read(notify, buffer, sizeof buffer));
    struct stat status {};
    benchmark::DoNotOptimize(::stat(place.policy.c_str(), &status));
  }
  ::close(notify);
}

void FromMemory(benchmark::State& state) {
  auto parsed = security_service::ParsePolicy(Text);
  if (!parsed.policy) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(parsed.policy->Verify("BANCO", "RRHH", "KOPRE"));
  }
}

BENCHMARK(Question)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoSystemCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(FromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
