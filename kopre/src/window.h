// The administration program's window: who called it, never the password.
#pragma once

#include <memory>

#include <QWidget>

#include "arguments.h"

namespace kopre {

std::unique_ptr<QWidget> MakeWindow(const Arguments& arguments);

}  // namespace kopre
