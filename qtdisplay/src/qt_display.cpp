/*
 * Carries window snapshots and message questions from other threads to Qt widgets on the GUI
 * thread, taken to be the one that constructs the display. Show and Closed merge their news per
 * window under a mutex and post one Flush, which creates, renders or retires the views. Ask blocks
 * its thread on a future until the box is settled, or runs the box in a nested loop when called on
 * the GUI thread. The views, their order and the last-closed handler have no lock, so the queries
 * that read them belong on the GUI thread.
 */
#include "qtdisplay/qt_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "accessible.h"
#include "focus_ring.h"
#include "qtdisplay/dialog_units.h"
#include "runtime/box_buttons.h"
#include "runtime/waiting_boxes.h"
#include "window_view.h"

namespace qtdisplay {
namespace {

// Read in both directions: MakeBox turns the requested bits into Qt buttons, and Answer turns the
// clicked Qt button back into its bit.
struct ButtonPair {
  rt::Buttons runtime;
  QMessageBox::StandardButton qt;
};
// The texts are the runtime's (rt::BoxButtons), as every display shows them.
constexpr ButtonPair ButtonMap[] = {
    {rt::Button::Ok, QMessageBox::Ok},         {rt::Button::Yes, QMessageBox::Yes},
    {rt::Button::No, QMessageBox::No},         {rt::Button::Abort, QMessageBox::Abort},
    {rt::Button::Retry, QMessageBox::Retry},   {rt::Button::Ignore, QMessageBox::Ignore},
    {rt::Button::Cancel, QMessageBox::Cancel}, {rt::Button::Help, QMessageBox::Help},
};

// Qt's own texts (standard dialogs, an entry's context menu) in Spanish, once per application.
void InstallSpanish() {
  auto* app = QCoreApplication::instance();
  if (app == nullptr || app->property("qtdisplay.spanish").toBool()) return;
  // Marked before the load, so a failed load is not tried again by a later display.
  app->setProperty("qtdisplay.spanish", true);
  auto* translator = new QTranslator(app);
  if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

QMessageBox::Icon ToQtIcon(rt::Icon icon) {
  switch (icon) {
    case rt::Icon::Information: return QMessageBox::Information;
    case rt::Icon::Exclamation: return QMessageBox::Warning;
    case rt::Icon::Question: return QMessageBox::Question;
    case rt::Icon::Hand: return QMessageBox::Critical;
    case rt::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

// The runtime button of a box's answer. A box closed without a button (its close box, Esc with no
// button for it) answers as Cancel, No or Ok would, in that order of preference.
rt::Buttons Answer(QMessageBox* box, rt::Buttons offered) {
  if (QAbstractButton* clicked = box->clickedButton()) {
    const auto standard = box->standardButton(clicked);
    for (const auto& pair : ButtonMap) {
      if (pair.qt == standard) return pair.runtime;
    }
  }
  return rt::Dismissed(rt::Offered(offered, rt::Button::None));
}

// What has happened to one window since the last Flush. An entry that is not closed always holds a
// snapshot, which Flush relies on.
struct Pending {
  std::shared_ptr<const rt::WindowSnapshot> snapshot;
  bool closed = false;
};

// Shared by the asking side and the box's signal handlers. The box pointer is null until the box
// is made and again once it is destroyed.
struct WaitingBox : rt::WaitingBox {
  bool local = false;  // asked on the GUI thread, in a nested loop
  QPointer<QMessageBox> box;
};

}  // namespace

struct QtDisplay::Impl {
  std::thread::id guiThread = std::this_thread::get_id();
  // Deleting it drops the calls still queued to it and breaks the connections that use it as
  // receiver.
  QObject* context = nullptr;  // receives the work posted to the GUI thread

  mutable std::mutex mutex;
  std::map<rt::WindowId, Pending> pending;
  // True from the posting of a Flush until a Flush takes the map, so a burst of Show calls costs
  // one posted call.
  bool scheduled = false;
  rt::WaitingBoxes<WaitingBox> boxes{"la pantalla ya no puede responder al mensaje"};

  // GUI thread only.
  std::map<rt::WindowId, WindowView*> views;
  std::vector<rt::WindowId> order;
  std::function<void()> lastClosed;

  bool OnGuiThread() const { return std::this_thread::get_id() == guiThread; }

  void Schedule() {
    // Under the lock.
    if (scheduled) return;
    scheduled = true;
    // Queued even on the GUI thread: the caller still holds the mutex, and a direct Flush would
    // lock it a second time.
    QMetaObject::invokeMethod(context, [this] { Flush(); }, Qt::QueuedConnection);
  }

  void Flush() {
    std::map<rt::WindowId, Pending> work;
    {
      // Only the swap happens under the lock, so rendering neither holds up other threads nor
      // deadlocks if it leads back to Show. Clearing the flag in the same step makes the next Show
      // post a new Flush.
      std::lock_guard lock(mutex);
      work.swap(pending);
      scheduled = false;
    }
    // The handler runs only when this batch goes from some views to none. A window opened and
    // closed within one batch never gets a view and does not trigger it.
    const bool hadWindows = !views.empty();
    for (auto& [id, item] : work) {
      auto found = views.find(id);
      if (item.closed) {
        if (found != views.end()) {
          found->second->Retire();
          // Deletion waits for the event loop, since one of the view's own handlers may still be
          // on the stack.
          found->second->deleteLater();
          views.erase(found);
          order.erase(std::remove(order.begin(), order.end(), id), order.end());
        }
        continue;
      }
      if (found == views.end()) {
        found = views.emplace(id, new WindowView(id)).first;
        order.push_back(id);
      }
      // Stays null when the owner has no view at this point.
      WindowView* owner = nullptr;
      if (auto o = views.find(item.snapshot->owner); o != views.end()) owner = o->second;
      found->second->Render(std::move(item.snapshot), owner);
    }
    if (hadWindows && views.empty() && lastClosed) lastClosed();
  }

  QMessageBox* MakeBox(const rt::MessageRequest& request) {
    QWidget* parent = nullptr;
    // A hidden or unknown window gives no parent, and the box then blocks the whole application
    // instead of one window.
    if (auto found = views.find(request.window); found != views.end() && found->second->isVisible()) {
      parent = found->second;
    }
    auto* box = new QMessageBox(parent);
    box->setIcon(ToQtIcon(request.icon));
    box->setWindowTitle(QString::fromStdString(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(request.text));
    QMessageBox::StandardButtons buttons;
    for (const auto& pair : ButtonMap) {
      if ((request.buttons & pair.runtime) != 0) buttons |= pair.qt;
    }
    // A request with none of the mapped buttons still gets one to close it with.
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    box->setStandardButtons(buttons);
    // The button objects exist only after setStandardButtons, so their texts are set here.
    for (const auto& pair : ButtonMap) {
      QAbstractButton* button = box->button(pair.qt);
      if (button == nullptr) continue;
      for (const auto& named : rt::BoxButtons) {
        if (named.button == pair.runtime) button->setText(QString::fromUtf8(named.text));
      }
    }
    // Wide enough for its caption, which the window manager draws beside its own buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
      // An empty item of no height in a new row across all columns; its width sets the least width
      // of the layout.
      grid->addItem(new QSpacerItem(CaptionWidth(box, box->windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
    }
    for (const auto& pair : ButtonMap) {
      if (request.defaultButton == pair.runtime && (buttons & pair.qt)) box->setDefaultButton(pair.qt);
    }
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
  }

  void OpenBox(const std::shared_ptr<WaitingBox>& waiting, const rt::MessageRequest& request) {
    // The question may have been settled while this call was queued; then nobody waits for a box.
    if (boxes.Settled(waiting)) return;
    QMessageBox* box = MakeBox(request);
    waiting->box = box;
    // Copied because the request is gone by the time the box finishes.
    const rt::Buttons offered = request.buttons;
    // Settles before the box is deleted, so the destroyed handler below comes second and does not
    // replace the answer.
    QObject::connect(box, &QMessageBox::finished, context, [this, waiting, box, offered] {
      boxes.Settle(waiting, Answer(box, offered));
      box->deleteLater();
    });
    // A box that goes with its window, unanswered, must not leave its thread waiting.
    QObject::connect(box, &QObject::destroyed, context, [this, waiting] { boxes.Settle(waiting, std::nullopt); });
    box->show();
  }

  // The GUI thread cannot wait on a future, as it must itself process the click; exec keeps events
  // running meanwhile.
  rt::Buttons AskHere(const rt::MessageRequest& request) {
    auto waiting = std::make_shared<WaitingBox>();
    waiting->local = true;
    boxes.AddHere(waiting);
    QPointer<QMessageBox> box = MakeBox(request);
    waiting->box = box;
    box->exec();
    std::optional<rt::Buttons> answer;
    // The box can be destroyed with its parent window during exec. The answer then stays empty and
    // the call ends in the refusal.
    if (box) {
      answer = Answer(box, request.buttons);
      delete box.data();
    }
    // Released while it was up: the answer comes too late.
    const bool settled = boxes.Settle(waiting, answer);
    if (!settled || !answer) throw boxes.Refusal();
    return *answer;
  }

  void CloseBoxes(const std::vector<QPointer<QMessageBox>>& open) {
    for (const auto& box : open) {
      if (box) box->done(0);
    }
  }
};

QtDisplay::QtDisplay() : impl_(std::make_unique<Impl>()) {
  InstallFontSubstitutions();
  InstallSpanish();
  InstallAccessibility();
  InstallFocusRing();
  // Created here so that it lives in the GUI thread, where the calls queued to it run.
  impl_->context = new QObject;
  Impl* impl = impl_.get();
  if (auto* app = QCoreApplication::instance()) {
    // Once the event loop has quit, nobody can answer a box of another thread.
    QObject::connect(app, &QCoreApplication::aboutToQuit, impl->context, [impl] {
      std::vector<QPointer<QMessageBox>> open;
      for (auto& box : impl->boxes.Close()) {
        // A box asked on the GUI thread is settled by AskHere once its own loop ends.
        if (box->local) continue;
        open.push_back(box->box);
        // Settled with no answer before the box is closed, so the closing cannot pass for the
        // user's reply.
        impl->boxes.Settle(box, std::nullopt);
      }
      impl->CloseBoxes(open);
    });
  }
}

QtDisplay::~QtDisplay() {
  ReleaseWaiting();
  // Released from the unique_ptr because the teardown may run after this destructor has returned.
  Impl* impl = impl_.release();
  auto teardown = [impl] {
    // Views go before the context: boxes that are their children report their destruction through
    // it.
    for (auto& [id, view] : impl->views) delete view;
    impl->views.clear();
    delete impl->context;  // and with it whatever was still posted to it
    delete impl;
  };
  if (impl->OnGuiThread()) {
    teardown();
  } else if (auto* app = QCoreApplication::instance()) {
    // Widgets go on the GUI thread, after what was already posted to it.
    QMetaObject::invokeMethod(app, teardown, Qt::QueuedConnection);
  }
}

void QtDisplay::Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) {
  if (!snapshot) return;
  std::lock_guard lock(impl_->mutex);
  Pending& pending = impl_->pending[snapshot->id];
  if (pending.closed) return;
  // Versions decide, not arrival: with 7 pending, a late 5 is dropped and an 8 replaces it.
  if (!pending.snapshot || pending.snapshot->version < snapshot->version) pending.snapshot = std::move(snapshot);
  impl_->Schedule();
}

void QtDisplay::Closed(rt::WindowId window) {
  std::lock_guard lock(impl_->mutex);
  Pending& pending = impl_->pending[window];
  pending.closed = true;
  pending.snapshot.reset();
  impl_->Schedule();
}

rt::Buttons QtDisplay::Ask(const rt::MessageRequest& request) {
  Impl* impl = impl_.get();
  if (impl->OnGuiThread()) return impl->AskHere(request);
  auto waiting = std::make_shared<WaitingBox>();
  auto answer = waiting->answer.get_future();
  if (!impl->boxes.Add(waiting)) throw impl->boxes.Refusal();
  // The request is copied, since a release can end the wait and let the caller go before this call
  // runs.
  QMetaObject::invokeMethod(impl->context, [impl, waiting, request] { impl->OpenBox(waiting, request); },
                            Qt::QueuedConnection);
  return answer.get();
}

void QtDisplay::ReleaseWaiting() {
  Impl* impl = impl_.get();
  std::vector<QPointer<QMessageBox>> open;
  // A box not opened yet gives a null pointer, which CloseBoxes skips; OpenBox then finds the
  // question settled.
  for (auto& box : impl->boxes.ReleaseAll()) open.push_back(box->box);
  if (open.empty()) return;
  if (impl->OnGuiThread()) {
    impl->CloseBoxes(open);
  } else {
    QMetaObject::invokeMethod(impl->context, [impl, open] { impl->CloseBoxes(open); }, Qt::QueuedConnection);
  }
}

QWidget* QtDisplay::WindowWidget(rt::WindowId window) const {
  auto found = impl_->views.find(window);
  return found == impl_->views.end() ? nullptr : found->second;
}

QWidget* QtDisplay::ControlWidget(rt::WindowId window, rt::FieldNo field) const {
  auto found = impl_->views.find(window);
  return found == impl_->views.end() ? nullptr : found->second->Control(field);
}

// Gives 0 for a window without a view; a snapshot still pending does not count.
std::uint64_t QtDisplay::ShownVersion(rt::WindowId window) const {
  auto found = impl_->views.find(window);
  return found == impl_->views.end() ? 0 : found->second->Version();
}

std::vector<rt::WindowId> QtDisplay::Windows() const { return impl_->order; }

// Keeps the order in which the views were created.
std::vector<rt::WindowId> QtDisplay::WindowsOf(rt::ThreadNumber thread) const {
  std::vector<rt::WindowId> windows;
  for (rt::WindowId id : impl_->order) {
    if (auto found = impl_->views.find(id); found != impl_->views.end() && found->second->Thread() == thread) {
      windows.push_back(id);
    }
  }
  return windows;
}

// Multiplies before dividing, as 5 / 4 alone would be 1 in integers. A caption 200 wide in a font
// 16 high gives 250 + 96 = 346.
int CaptionWidth(const QWidget* window, const QString& caption) {
  const QFontMetrics metrics(window->font());
  // The window manager's title font is often bolder and larger; its icon and three buttons come beside it.
  return metrics.horizontalAdvance(caption) * 5 / 4 + 6 * metrics.height();
}

// Does the pending work at once, without the event loop; a Flush already posted then finds only
// what came later.
void QtDisplay::RenderPending() { impl_->Flush(); }

// Called at the end of Flush with the mutex free, so the handler may call Show or Closed.
void QtDisplay::SetLastWindowClosedHandler(std::function<void()> handler) { impl_->lastClosed = std::move(handler); }

std::size_t QtDisplay::OpenBoxes() const { return impl_->boxes.Count(); }

}  // namespace qtdisplay
