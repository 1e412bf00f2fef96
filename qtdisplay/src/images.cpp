#include "images.h"

#include <QByteArray>

#include "runtime/images.h"

namespace qtdisplay {

QPixmap ImagePixmap(const std::string& name) {
  QPixmap pixmap;
  if (name.empty()) return pixmap;
  const auto image = rt::FindImage(name);
  if (!image) return pixmap;
  const QByteArray bytes(image->bytes.data(), static_cast<qsizetype>(image->bytes.size()));
  const QByteArray format = QByteArray::fromStdString(image->format).toUpper();
  // An svg reads only where Qt's svg image plugin is installed; without it the control shows
  // its text alone.
  if (!pixmap.loadFromData(bytes, format.isEmpty() ? nullptr : format.constData())) pixmap.loadFromData(bytes);
  return pixmap;
}

QIcon ImageIcon(const std::string& name) {
  const QPixmap pixmap = ImagePixmap(name);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

std::optional<QCursor> ImageCursor(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const QPixmap pixmap = ImagePixmap(name);
  if (!pixmap.isNull()) return QCursor(pixmap);  // a png carries no hot spot: Qt takes the centre
  // A cursor the module does not carry: the pointing hand, which is what the menu's cursor shows.
  return QCursor(Qt::PointingHandCursor);
}

}  // namespace qtdisplay
