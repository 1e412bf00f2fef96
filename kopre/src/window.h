// The administration program's window: who called it, never the password. A dialog, to a screen
// reader as to the keyboard: Esc closes it, as "Cerrar" does.
#pragma once

#include <memory>

#include <QDialog>

#include "arguments.h"

namespace kopre {

std::unique_ptr<QDialog> MakeWindow(const Arguments& arguments);

}  // namespace kopre
