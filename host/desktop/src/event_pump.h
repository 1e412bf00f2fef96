// Thread 1's runtime events, handled inside Qt's event loop: a post to thread 1 wakes the GUI
// thread, which then takes everything pending.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "runtime/events.h"

namespace host::desktop {

class EventPump : public QObject {
  Q_OBJECT

 public:
  // Made on thread 1; `handle` runs there for each event, `after` once after each batch.
  EventPump(std::function<void(const rt::EventRecord&)> handle, std::function<void()> after);
  ~EventPump() override;
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // From any thread: have the GUI thread take thread 1's pending events soon.
  void Wake();
  // On thread 1: takes and handles every pending event now.
  void Drain();

 private:
  struct Gate;
  std::shared_ptr<Gate> gate_;
  std::function<void(const rt::EventRecord&)> handle_;
  std::function<void()> after_;
};

}  // namespace host::desktop
