/*
 * Runs a real window on a runtime thread of its own and lets a test act on it from outside. The
 * constructor starts the thread and waits for the window's id, which Do and the destructor need to
 * reach it. From then on Body's loop takes events and records them, apart from its private change
 * event. Changes go the other way: Do queues a function and posts that event, and the loop runs
 * what is queued. The mutex guards the queue and the record, while the rows are touched by the
 * window's thread alone.
 */
#include "testsupport/live_window.h"

#include <cstdlib>

#include "runtime/display.h"
#include "runtime/threads.h"

namespace testsupport {
namespace {
constexpr rt::EventCode RunChange = 2001;

// Reads through a reference to Body's own vector, so a level or row changed there shows at the
// next redraw with no new binding. Positions count from 1: RowAt(1) is rows_[0].
class RowsSource final : public rt::ListSource {
 public:
  explicit RowsSource(const std::vector<rt::ListRow>& rows) : rows_(rows) {}
  long RowCount() const override { return static_cast<long>(rows_.size()); }
  rt::ListRow RowAt(long position) const override { return rows_.at(static_cast<std::size_t>(position - 1)); }

 private:
  const std::vector<rt::ListRow>& rows_;
};
}  // namespace

LiveWindow::LiveWindow(rt::WindowLayout layout, rt::FieldNo list, std::vector<rt::ListRow> rows,
                       std::vector<rt::KeyCode> alerts) {
  thread_ = rt::Start([this, layout = std::move(layout), list, rows = std::move(rows), alerts]() mutable {
    Body(std::move(layout), list, std::move(rows), std::move(alerts));
  }, 0, "ventana de prueba");
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(5), [this] { return id_ != 0; });
}

LiveWindow::~LiveWindow() {
  if (id_ != 0) rt::Input::Close(id_);
  rt::WaitForEnd(thread_, std::chrono::seconds(5));
}

void LiveWindow::Body(rt::WindowLayout layout, rt::FieldNo list, std::vector<rt::ListRow> rows,
                      std::vector<rt::KeyCode> alerts) {
  rt::Window window(std::move(layout));
  if (list != 0) window.BindList(list, std::make_shared<RowsSource>(rows));
  for (rt::KeyCode key : alerts) window.Alert(key);
  window.Open();
  {
    std::lock_guard lock(mutex_);
    id_ = window.Id();
  }
  changed_.notify_all();
  while (window.NextEvent()) {
    const rt::EventRecord& event = window.Current();
    if (event.code == RunChange) {
      std::deque<Change> changes;
      {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but run after it is released, so a change may itself call Do or
        // Events without a deadlock. When two Do calls land in one batch, the second event finds
        // the queue empty and only redraws.
        changes.swap(changes_);
      }
      for (auto& change : changes) change(window, rows);
      window.Redraw();
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({event.code, event.field, event.key, event.input});
    }
    if ((event.code == rt::Event::ExpandNode || event.code == rt::Event::CollapseNode) && event.field == list) {
      const long row = std::get<long>(event.input);
      auto& level = rows.at(static_cast<std::size_t>(row - 1)).level;
      // The size of the level is the depth and stays as it is; the sign alone says open or closed.
      // A node at 2 closes to -2 and opens back to 2, and repeating either event changes nothing.
      level = event.code == rt::Event::ExpandNode ? std::abs(level) : -std::abs(level);
      window.Redraw();
    }
    if (event.code == rt::Event::CloseWindow) window.Close();
  }
}

void LiveWindow::Do(Change change) {
  {
    std::lock_guard lock(mutex_);
    changes_.push_back(std::move(change));
  }
  rt::PostToWindow(id_, rt::EventRecord{.code = RunChange});
}

std::optional<Seen> LiveWindow::FirstEvent(const std::function<bool(const Seen&)>& match) const {
  std::lock_guard lock(mutex_);
  for (const auto& seen : seen_) {
    if (match(seen)) return seen;
  }
  return std::nullopt;
}

std::vector<Seen> LiveWindow::Events() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace testsupport
