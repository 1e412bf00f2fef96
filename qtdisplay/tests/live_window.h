// The tests' live window, waited for while Qt takes its events.
#pragma once

#include <QTest>
#include <chrono>
#include <functional>
#include <optional>

#include "testsupport/live_window.h"

namespace qtdisplay::testing {

using testsupport::Seen;

class LiveWindow : public testsupport::LiveWindow {
 public:
  using testsupport::LiveWindow::LiveWindow;

  // The first event seen (from the start) that satisfies `match`; pumps the GUI while waiting.
  std::optional<Seen> WaitForEvent(const std::function<bool(const Seen&)>& match,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::optional<Seen> found;
    (void)QTest::qWaitFor([&] { return (found = FirstEvent(match)).has_value(); }, static_cast<int>(timeout.count()));
    return found;
  }
};

}  // namespace qtdisplay::testing
