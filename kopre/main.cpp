// Stand-in for the suite's administration program. It reads its command line the way the real
// one does and shows who called it; the password is read and never shown.
#include <cstdlib>
#include <iostream>

#include "arguments.h"

#ifdef KOPRE_WITH_QT
#include <QApplication>

#include "runtime/screen.h"
#include "window.h"
#endif

int main(int argc, char** argv) {
  const kopre::Arguments arguments = kopre::ParseCommandLine(argc, argv);
  kopre::HidePassword(argc, argv, arguments);
#ifdef KOPRE_WITH_QT
  if (rt::HasScreen()) {
    // Qt reads its own options from the command line; it gets only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    auto window = kopre::MakeWindow(arguments);
    // Closed by "Cerrar", Esc or its close box: the program ends.
    QObject::connect(window.get(), &QDialog::finished, &application, &QCoreApplication::quit);
    window->show();
    return application.exec();
  }
#endif
  std::cout << kopre::ShownText(arguments) << std::flush;
  return 0;
}
