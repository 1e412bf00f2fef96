// The host's headless mode: the menu on the headless display, driven by a script, every change
// written as one JSON line.
#pragma once

#include <chrono>
#include <ostream>
#include <vector>

#include "host/session.h"
#include "script.h"

namespace host {

struct HeadlessOptions {
  bool traceSecurity = false;                  // --trace security
  std::chrono::milliseconds bound{10000};      // each wait for the threads to settle
};

// Loads the module, starts the menu, runs `steps`, shuts down; returns the exit code. The session
// must be logged in.
int RunHeadless(Session& session, const std::vector<script::Step>& steps, const HeadlessOptions& options,
                std::ostream& out);

}  // namespace host
