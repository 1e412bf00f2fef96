// Preloaded by startup_bench into each desktop program it measures (LD_PRELOAD): once the first
// window titled "Sistema de Evaluacion" has handled its first expose (and so drawn its first
// picture), it writes "mostrado" on standard output, which the benchmark reads on a pipe. It
// needs only Qt Core: the same few instructions in every program measured.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

namespace {

constexpr char Shown[] = "mostrado\n";

class FirstPicture final : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose && object->isWindowType() &&
        object->property("title").toString() == QLatin1String("Sistema de Evaluacion")) {
      QCoreApplication::instance()->removeEventFilter(this);
      // After the window has handled the expose: its picture is drawn by then.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { (void)!::write(1, Shown, sizeof Shown - 1); }, Qt::QueuedConnection);
    }
    return false;
  }
};

void Watch() { QCoreApplication::instance()->installEventFilter(new FirstPicture); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Watch)
