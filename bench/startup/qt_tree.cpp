// The desktop start's baseline: a plain Qt 6 program that shows a tree view of 36 rows in three
// branches, as the menu's tree holds them, in a window of the menu's title and size.
#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QStandardItemModel model;
  const int perBranch[] = {1, 29, 3};  // 3 branches and 33 entries: 36 rows
  for (int branch = 0; branch < 3; ++branch) {
    auto* top = new QStandardItem(QStringLiteral("Rama %1").arg(branch + 1));
    for (int i = 0; i < perBranch[branch]; ++i) top->appendRow(new QStandardItem(QStringLiteral("Entrada %1").arg(i + 1)));
    model.appendRow(top);
  }
  QTreeView tree;
  tree.setModel(&model);
  tree.setHeaderHidden(true);
  tree.setWindowTitle(QStringLiteral("Sistema de Evaluacion"));
  tree.resize(333, 562);
  tree.show();
  return application.exec();  // the benchmark ends it with SIGTERM once it is shown
}
