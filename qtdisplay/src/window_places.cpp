/*
 * Stores window rectangles in one QSettings ini file, with a group for each key. KeptPlace and
 * KeepPlace both take the file from WindowPlacesFile and the group from KeyOf, so a name finds
 * again what was written under it. WindowView::Retire writes a place, and ComeBackWhereKept reads
 * it on the first Render of a window that has no full position. ClampedInto touches no file; it
 * fits a rectangle, frame included, to the screen.
 */
#include "window_places.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cstdlib>

namespace qtdisplay {
namespace {

// Only the letters, digits and a few signs of a layout name make a key; nothing else can reach
// the file's structure.
QString KeyOf(const QString& name) {
  QString key;
  for (QChar c : name) key += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'_' ? c : QChar(u'_');
  return QStringLiteral("ventanas/") + key;
}

}  // namespace

QString WindowPlacesFile() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QDir::rootPath()) return {};
    state = home + QStringLiteral("/.local/state");
  }
  return state + QStringLiteral("/evaluacion/ventanas.ini");
}

std::optional<Place> KeptPlace(const QString& name) {
  const QString file = WindowPlacesFile();
  if (file.isEmpty() || !QFileInfo(file).isFile()) return std::nullopt;
  QSettings settings(file, QSettings::IniFormat);
  const QString key = KeyOf(name);
  const char* fields[] = {"x", "y", "ancho", "alto", "marco_x", "marco_y"};
  int values[6] = {};
  for (int i = 0; i < 6; ++i) {
    const QVariant value = settings.value(key + u'/' + QLatin1String(fields[i]));
    // No size: only the place is kept.
    if ((i == 2 || i == 3) && !value.isValid()) continue;
    bool ok = false;
    values[i] = value.toInt(&ok);
    // A doubtful line is no place: the window comes up where it would without one.
    if (!ok || std::abs(values[i]) > 100000) return std::nullopt;
  }
  // A size has both sides or neither: 0 by 300 is refused, 0 by 0 means only the place.
  if (values[2] < 0 || values[3] < 0 || (values[2] == 0) != (values[3] == 0) || values[4] < 0 || values[5] < 0 ||
      values[4] > 200 || values[5] > 200) {
    return std::nullopt;
  }
  return Place{QRect(values[0], values[1], values[2], values[3]), QPoint(values[4], values[5])};
}

void KeepPlace(const QString& name, const Place& place) {
  const QString file = WindowPlacesFile();
  if (file.isEmpty() || place.area.width() < 0 || place.area.height() < 0) return;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return;
  QSettings settings(file, QSettings::IniFormat);
  const QString key = KeyOf(name);
  settings.setValue(key + QStringLiteral("/x"), place.area.x());
  settings.setValue(key + QStringLiteral("/y"), place.area.y());
  if (place.area.isEmpty()) {
    // A size from an earlier run must go, or KeptPlace would pair it with the new place.
    settings.remove(key + QStringLiteral("/ancho"));
    settings.remove(key + QStringLiteral("/alto"));
  } else {
    settings.setValue(key + QStringLiteral("/ancho"), place.area.width());
    settings.setValue(key + QStringLiteral("/alto"), place.area.height());
  }
  settings.setValue(key + QStringLiteral("/marco_x"), std::max(0, place.inFrame.x()));
  settings.setValue(key + QStringLiteral("/marco_y"), std::max(0, place.inFrame.y()));
  settings.sync();
}

QRect ClampedInto(const QRect& place, const QRect& available) {
  // Cut first, so that the upper bounds below cannot fall under the lower ones. On a screen 1920
  // wide from 0, a window 400 wide at 1800 moves to 1919 + 1 - 400 = 1520.
  const QSize size = place.size().boundedTo(available.size());
  const int x = std::clamp(place.x(), available.left(), available.right() + 1 - size.width());
  const int y = std::clamp(place.y(), available.top(), available.bottom() + 1 - size.height());
  return {QPoint(x, y), size};
}

}  // namespace qtdisplay
