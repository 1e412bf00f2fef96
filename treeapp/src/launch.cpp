/*
 * Passes each call of StartProcedure to the function held in one atomic pointer, which begins as
 * RuntimeStart. SetThreadStarter swaps it in a single step and never stores null, so
 * StartProcedure needs no check.
 */
#include "treeapp/launch.h"

#include <atomic>
#include <utility>

namespace TULVA {
namespace {

rt::ThreadNumber RuntimeStart(rt::Procedure procedure, std::size_t stackBytes, rt::ProcedureParams params) {
  return rt::Start(procedure, stackBytes, std::move(params));
}

constinit std::atomic<ThreadStarter> starter{&RuntimeStart};

}  // namespace

rt::ThreadNumber StartProcedure(rt::Procedure procedure, std::size_t stackBytes, rt::ProcedureParams params) {
  return starter.load()(procedure, stackBytes, std::move(params));
}

ThreadStarter SetThreadStarter(ThreadStarter replacement) {
  return starter.exchange(replacement != nullptr ? replacement : &RuntimeStart);
}

}  // namespace TULVA
