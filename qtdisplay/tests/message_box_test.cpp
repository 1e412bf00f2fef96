/*
 * Asks for message boxes through rt::Message, answers them with simulated clicks and keys, and
 * checks both the box that Qt shows and the value that comes back. The call blocks whoever makes
 * it, so an Asker makes it on a thread of its own while the test's thread runs Qt's events, finds
 * the box and answers it. When the test's own thread asks, a timer has to answer from inside the
 * call. One table of cases serves both ways.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>

#include "display_fixture.h"
#include "runtime/message.h"
#include "runtime/threads.h"

namespace qtdisplay::testing {
namespace {

using namespace std::chrono_literals;

// Boxes that are not visible are passed over, since a closed one can still be among the top-level
// widgets. With several open, which one comes back is not fixed.
QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

QMessageBox* WaitForBox() {
  QMessageBox* box = nullptr;
  (void)QTest::qWaitFor([&] { return (box = OpenBox()) != nullptr; }, 5000);
  // Still null if no box showed within five seconds, so callers assert before using it.
  return box;
}

// A thread that asks one box and keeps what came of it.
class Asker {
 public:
  Asker(std::string text, std::string caption, rt::Icon icon, rt::Buttons buttons, rt::Buttons defaultButton) {
    // The lambda copies the arguments because the constructor returns while the thread may still
    // need them. Starting it in the body means that the mutex and flags are already initialised.
    thread_ = rt::Start([=, this] {
      std::optional<rt::Buttons> answer;
      try {
        answer = rt::Message(text, caption, icon, buttons, defaultButton);
      } catch (const rt::NoAnswer&) {
      }
      // Locked only after rt::Message has returned, so Done() can be called while the box is still
      // open. NoAnswer also gets here, with an empty answer.
      std::lock_guard lock(mutex_);
      answer_ = answer;
      done_ = true;
    }, 0, "pregunta");
  }
  // Gives the thread up to five seconds to end before the members it writes to are destroyed.
  ~Asker() { rt::WaitForEnd(thread_, 5s); }
  // The answer once the thread has it; nothing for NoAnswer (or when it never came).
  std::optional<rt::Buttons> Answer() {
    (void)QTest::qWaitFor([this] {
      // Held for one check at a time, so the thread can store its answer between checks while
      // qWaitFor runs the events that the box needs.
      std::lock_guard lock(mutex_);
      return done_;
    }, 5000);
    std::lock_guard lock(mutex_);
    return answer_;
  }
  bool Done() {
    std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  std::optional<rt::Buttons> answer_;
  rt::ThreadNumber thread_ = 0;
};

// The rt fields are what is asked, the Qt ones what the box must show; `answer` then acts on the
// box and `expected` is what rt::Message must return.
struct BoxCase {
  const char* name;
  rt::Icon icon;
  rt::Buttons buttons;
  rt::Buttons defaultButton;
  QMessageBox::Icon qtIcon;
  QMessageBox::StandardButtons qtButtons;
  QMessageBox::StandardButton qtDefault;
  std::function<void(QMessageBox*)> answer;
  rt::Buttons expected;
};

auto Click(QMessageBox::StandardButton which) {
  // The button is looked up when the lambda runs, since no box exists while the table is built.
  return [which](QMessageBox* box) { QTest::mouseClick(box->button(which), Qt::LeftButton); };
}
auto Key(Qt::Key key) {
  return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}

// The keys test the defaults: Return with Cancel as default must give Cancel although Ok is there
// too, and Esc on a box with only Ok gives Ok.
const BoxCase BoxCases[] = {
    {"si o no, responde si", rt::Icon::Question, rt::Button::Yes | rt::Button::No, rt::Button::No,
     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Click(QMessageBox::Yes), rt::Button::Yes},
    {"intro elige el boton predeterminado", rt::Icon::Exclamation, rt::Button::Ok | rt::Button::Cancel, rt::Button::Cancel,
     QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Key(Qt::Key_Return), rt::Button::Cancel},
    {"anular, reintentar u omitir", rt::Icon::Hand, rt::Button::Abort | rt::Button::Retry | rt::Button::Ignore,
     rt::Button::None, QMessageBox::Critical, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
     QMessageBox::NoButton, Click(QMessageBox::Retry), rt::Button::Retry},
    {"solo aceptar, con Esc", rt::Icon::Information, rt::Button::Ok, rt::Button::None, QMessageBox::Information,
     QMessageBox::Ok, QMessageBox::NoButton, Key(Qt::Key_Escape), rt::Button::Ok},
};

void ExpectBox(QMessageBox* box, const BoxCase& c) {
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Aviso"));
  // The text was asked as "Primera linea|Segunda linea": each bar must become a line break.
  EXPECT_EQ(box->text(), QStringLiteral("Primera linea\nSegunda linea"));
  EXPECT_EQ(box->icon(), c.qtIcon);
  EXPECT_EQ(box->standardButtons(), c.qtButtons);
  // Cases that name no default leave this unchecked.
  if (c.qtDefault != QMessageBox::NoButton) {
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.qtDefault));
  }
}

using MessageBoxTest = DisplayTest;

TEST_F(MessageBoxTest, AWorkerThreadWaitsForTheBoxItAsked) {
  for (const auto& c : BoxCases) {
    SCOPED_TRACE(c.name);
    Asker asker("Primera linea|Segunda linea", "Aviso", c.icon, c.buttons, c.defaultButton);
    QMessageBox* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    ExpectBox(box, c);
    // Nothing has answered yet, so the asking thread must still be blocked.
    EXPECT_FALSE(asker.Done());
    c.answer(box);
    EXPECT_EQ(asker.Answer(), std::optional<rt::Buttons>(c.expected));
    // The next case must not find this box in place of its own.
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenBox() == nullptr; }, 5000));
  }
}

// A box asked on the display's own thread runs in a nested loop, which keeps serving the screen.
TEST_F(MessageBoxTest, ABoxAskedOnTheGuiThreadRunsInANestedLoop) {
  for (const auto& c : BoxCases) {
    SCOPED_TRACE(c.name);
    // Set going before the question, because rt::Message returns only once the box is answered;
    // the ticks arrive in its nested loop.
    QTimer answerer;
    answerer.setInterval(1);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      if (QMessageBox* box = OpenBox()) {
        // Stopped first, so that no later tick answers the same box again.
        answerer.stop();
        ExpectBox(box, c);
        c.answer(box);
      }
    });
    answerer.start();
    EXPECT_EQ(rt::Message("Primera linea|Segunda linea", "Aviso", c.icon, c.buttons, c.defaultButton), c.expected);
  }
}

TEST_F(MessageBoxTest, ABoxBelongsToTheWindowThatAsked) {
  LiveWindow& window = Open(TestLayout());
  QWidget* top = display_->WindowWidget(window.Id());
  ASSERT_TRUE(QTest::qWaitFor([&] { return top->isVisible(); }, 5000));
  // Shared with the lambda, which may outlive this scope if an assertion ends the test early.
  auto answer = std::make_shared<std::atomic<unsigned>>(0);
  window.Do([answer](rt::Window&, auto&) { *answer = rt::Message("Guardar los cambios?", "Aviso", rt::Icon::Question, rt::Button::Yes | rt::Button::No); });
  QMessageBox* box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), top);
  QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer->load() == rt::Button::No; }, 5000));
}

TEST_F(MessageBoxTest, ReleasingTheWaitingAnswersNothingAndClosesTheBoxes) {
  {
    Asker first("Uno", "Aviso", rt::Icon::None, rt::Button::Ok, rt::Button::None);
    Asker second("Dos", "Aviso", rt::Icon::None, rt::Button::Yes | rt::Button::No, rt::Button::None);
    // Both boxes must be open before the release, so that it finds both threads waiting.
    ASSERT_TRUE(QTest::qWaitFor([this] { return display_->OpenBoxes() == 2; }, 5000));
    display_->ReleaseWaiting();
    EXPECT_EQ(first.Answer(), std::nullopt);
    EXPECT_EQ(second.Answer(), std::nullopt);
    // Answer() is also empty when its wait times out; Done() shows that the threads really came
    // back.
    EXPECT_TRUE(first.Done() && second.Done());
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenBox() == nullptr; }, 5000));
  }
  // Later boxes still work.
  Asker later("Tres", "Aviso", rt::Icon::None, rt::Button::Ok, rt::Button::None);
  QMessageBox* box = WaitForBox();
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_EQ(later.Answer(), std::optional<rt::Buttons>(rt::Button::Ok));
}

}  // namespace
}  // namespace qtdisplay::testing
