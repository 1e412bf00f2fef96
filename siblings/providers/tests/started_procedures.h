// Every procedure that the menu starts on a thread, with the name it is exported under.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runtime/threads.h"
#include "suite/providers.h"

struct StartedProcedure {
  rt::Procedure procedure;
  std::string name;  // "DUNF:SLCHEVE"
};

inline void PrintTo(const StartedProcedure& started, std::ostream* out) { *out << started.name; }

inline const std::vector<StartedProcedure>& StartedProcedures() {
#define PROVIDER_TEST_ENTRY(module, name) StartedProcedure{&module::name, #module ":" #name},
  static const std::vector<StartedProcedure> all{SUITE_STARTED_PROCEDURES(PROVIDER_TEST_ENTRY)};
#undef PROVIDER_TEST_ENTRY
  return all;
}

// "DUNF:SLCHEVE" -> "DUNF_SLCHEVE", for test names.
inline std::string TestName(std::string text) {
  for (char& c : text) {
    if (c == ':') c = '_';
  }
  return text;
}
