// TULVA:TREEAPP: shows the evaluation menu until its window closes and leaves the window's response
// in the calling thread's GLOBALRESPONSE.
#include <cstdint>
#include <memory>
#include <optional>

#include "module/tulva.h"
#include "suite/data.h"
#include "treeapp/tree_app.h"
#include "treeapp/tree_window.h"

namespace TULVA::treeapp {
namespace {

[[gnu::noinline]] void RunTreeApp() {
  std::uint8_t& response = RD71::GLOBALRESPONSE.Get();
  auto app = std::make_unique<TreeApp>();
  app->PrepareWindow();
  std::optional<TreeWindowClass> treeWindow;
  treeWindow.emplace(*app);
  response = treeWindow->Run();
  // The window object first, then the window, then the queues with their buffers.
  treeWindow.reset();
  app->TreeWindowHandle.reset();
  app.reset();
}

}  // namespace
}  // namespace TULVA::treeapp

void TULVA::TREEAPP() { treeapp::RunTreeApp(); }
