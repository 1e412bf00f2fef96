#include "images.h"

#include <QByteArray>
#include <QCoreApplication>
#include <map>

#include "runtime/images.h"

namespace qtdisplay {
namespace {

// What an image decoded to, kept while its registration stays the same: every window, button
// and cursor of one name shares one decoding.
struct Decoded {
  rt::Image source;
  QPixmap pixmap;
  QIcon icon;
  std::optional<QCursor> cursor;
};

std::string Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

QPixmap Decode(const rt::Image& image) {
  QPixmap pixmap;
  const QByteArray bytes(image.bytes.data(), static_cast<qsizetype>(image.bytes.size()));
  const QByteArray format = QByteArray::fromStdString(image.format).toUpper();
  // An svg reads only where Qt's svg image plugin is installed; without it the control shows
  // its text alone.
  if (!pixmap.loadFromData(bytes, format.isEmpty() ? nullptr : format.constData())) pixmap.loadFromData(bytes);
  return pixmap;
}

// The image's hot spot, in the pixels of the pixmap as decoded; the centre when it names none.
QCursor CursorOf(const Decoded& decoded) {
  const rt::Image& source = decoded.source;
  if (source.hotX < 0 || source.hotY < 0) return QCursor(decoded.pixmap);
  return QCursor(decoded.pixmap, source.hotX, source.hotY);
}

std::map<std::string, Decoded>* cache = nullptr;

void DropCache() {
  delete cache;
  cache = nullptr;
}

// GUI thread only, as every pixmap is; it goes with the application, before Qt's own clean-up.
std::map<std::string, Decoded>& Cache() {
  if (cache == nullptr) {
    cache = new std::map<std::string, Decoded>;
    qAddPostRoutine(DropCache);
  }
  return *cache;
}

// The decoded image of `name`, or nullptr when none is registered.
Decoded* Find(const std::string& name) {
  if (name.empty()) return nullptr;
  auto image = rt::FindImage(name);
  auto& cache = Cache();
  const std::string key = Key(name);
  if (!image) {
    cache.erase(key);
    return nullptr;
  }
  auto found = cache.find(key);
  if (found != cache.end() && found->second.source.format == image->format &&
      found->second.source.bytes == image->bytes && found->second.source.hotX == image->hotX &&
      found->second.source.hotY == image->hotY) {
    return &found->second;
  }
  Decoded decoded;
  decoded.pixmap = Decode(*image);
  if (!decoded.pixmap.isNull()) decoded.icon = QIcon(decoded.pixmap);
  decoded.source = std::move(*image);
  return &(cache[key] = std::move(decoded));
}

}  // namespace

QPixmap ImagePixmap(const std::string& name) {
  const Decoded* decoded = Find(name);
  return decoded == nullptr ? QPixmap() : decoded->pixmap;
}

QIcon ImageIcon(const std::string& name) {
  const Decoded* decoded = Find(name);
  return decoded == nullptr ? QIcon() : decoded->icon;
}

std::optional<QCursor> ImageCursor(const std::string& name) {
  if (name.empty()) return std::nullopt;
  Decoded* decoded = Find(name);
  if (decoded != nullptr && !decoded->pixmap.isNull()) {
    if (!decoded->cursor) decoded->cursor = CursorOf(*decoded);
    return decoded->cursor;
  }
  // A cursor the module does not carry: the pointing hand, which is what the menu's cursor shows.
  return QCursor(Qt::PointingHandCursor);
}

}  // namespace qtdisplay
