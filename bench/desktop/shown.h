// When a window with a given title first reaches the screen, measured from the start of main().
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QWindow>

namespace bench {

using Clock = std::chrono::steady_clock;

// Calls `shown` once, on the GUI thread, when a window titled `title` is first exposed.
class FirstExpose : public QObject {
 public:
  FirstExpose(QString title, std::function<void()> shown) : title_(std::move(title)), shown_(std::move(shown)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(object);
      if (window != nullptr && window->isExposed() && window->title() == title_) {
        done_ = true;
        shown_();
      }
    }
    return QObject::eventFilter(object, event);
  }

 private:
  QString title_;
  std::function<void()> shown_;
  bool done_ = false;
};

// What a measured program writes on its standard output: nanoseconds taken.
inline void Report(Clock::duration taken) {
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(taken).count()));
  std::fflush(stdout);
}

}  // namespace bench
