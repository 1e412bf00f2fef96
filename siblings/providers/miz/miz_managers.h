// The managers that MIZ::INIT received; the help index reads its settings from them.
#pragma once

#include "providers/module_managers.h"

namespace miz {
extern providers::ModuleManagers managers;
}  // namespace miz
