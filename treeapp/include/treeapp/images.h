// The icons and the cursor that the menu window names, carried inside the module.
#pragma once

namespace TULVA::treeapp {

// Registers "expandir.ico", "subir1.ico", "contraer.ico" and "mano.cur" with the runtime.
void RegisterImages();
void UnregisterImages();

}  // namespace TULVA::treeapp
