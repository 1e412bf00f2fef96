// The baseline: a minimal Qt 6 program that shows a tree of 36 rows in three branches.
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include "shown.h"

int main(int argc, char** argv) {
  const auto start = bench::Clock::now();
  QApplication application(argc, argv);
  QTreeWidget tree;
  tree.setWindowTitle(QStringLiteral("Sistema de Evaluacion"));
  tree.setHeaderHidden(true);
  const int perBranch[] = {1, 29, 3};  // 3 branches and 33 entries: 36 rows
  for (int branch = 0; branch < 3; ++branch) {
    auto* top = new QTreeWidgetItem(&tree, {QStringLiteral("Rama %1").arg(branch + 1)});
    for (int i = 0; i < perBranch[branch]; ++i) new QTreeWidgetItem(top, {QStringLiteral("Entrada %1").arg(i + 1)});
  }
  tree.resize(333, 562);
  bench::FirstExpose watch(QStringLiteral("Sistema de Evaluacion"), [&] {
    bench::Report(bench::Clock::now() - start);
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
  });
  tree.show();
  return application.exec();
}
