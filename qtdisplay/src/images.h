// The module's images (icons, cursors) as Qt pixmaps, looked up by name through the runtime.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <optional>
#include <string>

namespace qtdisplay {

// The image registered under `name`; a null pixmap when there is none or it cannot be read.
QPixmap ImagePixmap(const std::string& name);
QIcon ImageIcon(const std::string& name);
// The cursor of a control: the image of that name, else the hand for "mano.cur"-like names,
// else nothing.
std::optional<QCursor> ImageCursor(const std::string& name);

}  // namespace qtdisplay
