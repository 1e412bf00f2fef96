// Reading a policy takes time in proportion to its size: 40,000 keys are read well under 100 ms,
// while the service holds its lock and every question waits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "policy.h"

namespace {

// `keys` keys in sections of eight: users of seven keys each, and one rule per procedure section.
std::string PolicyOfKeys(long keys) {
  std::string text = "; Politica de prueba\n";
  for (long n = 0; n * 8 < keys; ++n) {
    const std::string id = std::to_string(n);
    text += "[Usuario:U" + id + "]\nGrupo=G" + std::to_string(n % 100) + "\nAplicacion=RRHH\nDerechos=1,1,0,0\n"
            "OcultaArbol=0\nPaso=S\nVersion=3.2\nProcedimientos=Tulva:TreeApp, KOPRE, P" + id + "\n";
    text += "[Procedimiento:P" + id + "]\nRegla.EVAL.?Button" + id + "=1D\n";
  }
  return text;
}

void ReadPolicy(benchmark::State& state) {
  const std::string text = PolicyOfKeys(state.range(0));
  for (auto _ : state) {
    security_service::ParsedPolicy parsed = security_service::ParsePolicy(text);
    if (!parsed.policy) std::abort();
    benchmark::DoNotOptimize(parsed);
  }
  state.SetComplexityN(state.range(0));
  state.counters["claves"] = static_cast<double>(state.range(0));
}

BENCHMARK(ReadPolicy)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
