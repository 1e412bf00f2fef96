// The host's headless mode: the menu on the headless display, driven by a script, every change
// written as one JSON line.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "host/session.h"
#include "runtime/snapshot.h"
#include "script.h"

namespace host {

struct HeadlessOptions {
  bool traceSecurity = false;                  // --trace security
  std::chrono::milliseconds bound{10000};      // each wait for the threads to settle
  // Told of each snapshot as it reaches the display, on the thread that drew it (a benchmark's
  // stopwatch); none by default.
  std::function<void(const rt::WindowSnapshot&)> shown;
};

// A headless run, one script line at a time. The session must be logged in. Begin loads the
// module; the menu starts before the first line that is not 'peticion' or 'proceso' (or at End).
// Begin and Do return an exit code once the run has stopped (the last line is then written);
// End stops it and returns the exit code; a run destroyed before its End ends then.
class HeadlessRun {
 public:
  HeadlessRun(Session& session, const HeadlessOptions& options, std::ostream& out);
  ~HeadlessRun();
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  std::optional<int> Begin();
  std::optional<int> Do(const script::Step& step);
  int End();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Loads the module, starts the menu, runs `steps`, shuts down; returns the exit code. The session
// must be logged in.
int RunHeadless(Session& session, const std::vector<script::Step>& steps, const HeadlessOptions& options,
                std::ostream& out);

}  // namespace host
