// The window module's one entry point, looked up by name by KoPRE.exe.
#include <QApplication>
#include <cstdio>

#include "window.h"
#include "window_module.h"

extern "C" [[gnu::visibility("default")]] int kopre_ventana(const char* programName,
                                                            const kopre::Arguments& arguments) {
  // Qt reads its own options from the command line; it gets only the program's name.
  static int qtArgc = 1;
  static char name[256] = {};
  std::snprintf(name, sizeof name, "%s", programName);
  static char* qtArgv[] = {name, nullptr};
  QApplication application(qtArgc, qtArgv);
  auto window = kopre::MakeWindow(arguments);
  // Closed by "Cerrar", Esc or its close box: the program ends.
  QObject::connect(window.get(), &QDialog::finished, &application, &QCoreApplication::quit);
  window->show();
  return application.exec();
}
