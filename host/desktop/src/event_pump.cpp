#include "event_pump.h"

#include <atomic>
#include <mutex>

namespace host::desktop {

// Shared with the wake handler, which a posting thread may still be running while the pump goes.
struct EventPump::Gate {
  std::mutex mutex;
  EventPump* target = nullptr;
  std::atomic<bool> queued{false};

  void Wake() {
    std::lock_guard lock(mutex);
    if (target == nullptr || queued.exchange(true)) return;
    EventPump* pump = target;
    QMetaObject::invokeMethod(pump, [pump] { pump->Drain(); }, Qt::QueuedConnection);
  }
};

EventPump::EventPump(std::function<void(const rt::EventRecord&)> handle, std::function<void()> after)
    : gate_(std::make_shared<Gate>()), handle_(std::move(handle)), after_(std::move(after)) {
  gate_->target = this;
  rt::SetWakeHandler([gate = gate_] { gate->Wake(); });
  // Whatever was posted before the handler existed.
  gate_->Wake();
}

EventPump::~EventPump() {
  rt::SetWakeHandler({});
  std::lock_guard lock(gate_->mutex);
  gate_->target = nullptr;
}

void EventPump::Wake() { gate_->Wake(); }

void EventPump::Drain() {
  // Cleared first: a post that comes while the batch is handled queues another drain.
  gate_->queued = false;
  const auto events = rt::TakePending();
  for (const auto& event : events) {
    if (handle_) handle_(event);
  }
  if (after_) after_();
}

}  // namespace host::desktop
