/*
 * Drives a window's event loop: Run calls Init, lets Ask pump events, then calls Kill and returns
 * Response. Each event goes through TakeEvent, which offers it to the toolbar first and then to
 * the window or field hooks. The hooks answer with a Level, and many of them just return CarryOn
 * here. Run does not call Open itself, and most methods do nothing while no window is set.
 */
#include "classlib/window_manager.h"

#include "classlib/toolbar_class.h"
#include "classlib/translator_class.h"
#include "runtime/window.h"

using BYTE = WindowManager::BYTE;

// Only Refused ends the loop early and closes the window; Handled and CarryOn both go on to the
// next event.
BYTE WindowManager::Ask() {
  while (window_ != nullptr && window_->NextEvent()) {
    if (TakeEvent() == Level::Refused) {
      window_->Close();
      break;
    }
  }
  return Level::CarryOn;
}

BYTE WindowManager::Init() {
  dead_ = false;
  // The starting answer, so a window closed without completing returns Cancelled from Run.
  Response = RequestResponse::Cancelled;
  return Level::CarryOn;
}

// May be called again: dead_ makes later calls return Handled without closing anything, until Init
// resets it.
BYTE WindowManager::Kill() {
  if (dead_) return Level::Handled;
  dead_ = true;
  if (window_ != nullptr && window_->IsOpen()) window_->Close();
  return Level::CarryOn;
}

void WindowManager::Open() {
  if (window_ != nullptr) Open(*window_, owner_);
}

void WindowManager::Open(rt::Window& window, rt::Window* owner) {
  window_ = &window;
  owner_ = owner;
  // Translated before it opens, so the first picture the user sees is already in their words.
  if (translator_ != nullptr) translator_->TranslateWindow(window);
  window.Open(owner != nullptr ? owner->Id() : 0);
  // Fields are primed before Reset draws them, so the display shows the primed values.
  PrimeFields();
  Reset(1);
}

void WindowManager::PrimeFields() {}

BYTE WindowManager::PrimeUpdate() { return Level::CarryOn; }

void WindowManager::Reset(BYTE /*force: every redraw shows every variable*/) {
  if (window_ != nullptr) window_->Display();
}

void WindowManager::RestoreField(long field) {
  if (window_ != nullptr) window_->Display(static_cast<rt::FieldNo>(field));
}

// Kill runs even when Init does not return CarryOn; only the event loop is skipped.
BYTE WindowManager::Run() {
  if (Init() == Level::CarryOn) Ask();
  Kill();
  return Response;
}

BYTE WindowManager::Run(std::uint16_t number, BYTE request) {
  return runner_ ? runner_(number, request) : RequestResponse::Cancelled;
}

void WindowManager::SetAlerts() {
  if (window_ != nullptr) window_->Alert(rt::Key::Esc);
}

// Closes indirectly: the posted CloseWindow comes back through the loop and reaches
// TakeCloseEvent.
void WindowManager::SetResponse(BYTE response) {
  Response = response;
  if (window_ != nullptr) window_->Post(rt::Event::CloseWindow);
}

BYTE WindowManager::TakeAccepted() { return Level::CarryOn; }

BYTE WindowManager::TakeCompleted() {
  SetResponse(RequestResponse::Completed);
  return Level::CarryOn;
}

BYTE WindowManager::TakeCloseEvent() {
  if (window_ != nullptr) window_->Close();
  return Level::CarryOn;
}

// A button claimed by the toolbar goes no further. Field 0 stands for the window itself. For other
// fields the specific hook runs first, and TakeFieldEvent follows only if that hook returned
// CarryOn.
BYTE WindowManager::TakeEvent() {
  if (window_ == nullptr) return Level::CarryOn;
  if (toolbar_ != nullptr && toolbar_->TakeEvent(*window_)) return Level::Handled;
  if (window_->CurrentField() == 0) return TakeWindowEvent();
  BYTE level = Level::CarryOn;
  switch (window_->CurrentEvent()) {
    case rt::Event::Accepted: level = TakeAccepted(); break;
    case rt::Event::NewSelection: level = TakeNewSelection(); break;
    case rt::Event::Selected: level = TakeSelected(); break;
    case rt::Event::Rejected: level = TakeRejected(); break;
    default: break;
  }
  if (level != Level::CarryOn) return level;
  return TakeFieldEvent();
}

BYTE WindowManager::TakeFieldEvent() { return Level::CarryOn; }

BYTE WindowManager::TakeNewSelection() { return Level::CarryOn; }

BYTE WindowManager::TakeNotify(long /*code*/, long /*thread*/, long /*parameter*/) { return Level::CarryOn; }

BYTE WindowManager::TakeRejected() { return Level::CarryOn; }

BYTE WindowManager::TakeSelected() { return Level::CarryOn; }

BYTE WindowManager::TakeWindowEvent() {
  if (window_ == nullptr) return Level::CarryOn;
  switch (window_->CurrentEvent()) {
    case rt::Event::OpenWindow:
      // Zero means that no field was chosen to receive the focus.
      if (FirstField != 0) window_->Select(FirstField);
      return Level::CarryOn;
    case rt::Event::CloseWindow:
      return TakeCloseEvent();
    case rt::Event::Completed:
      return TakeCompleted();
    case rt::Event::Notify: {
      const auto& n = window_->Current().notification;
      return TakeNotify(n.code, n.sender, n.parameter);
    }
    case rt::Event::AlertKey:
      // Esc leaves Response as it is, so the answer remains Cancelled unless something else set
      // it.
      if (window_->CurrentKey() == rt::Key::Esc) window_->Post(rt::Event::CloseWindow);
      return Level::CarryOn;
    default:
      return Level::CarryOn;
  }
}

void WindowManager::Update() {
  if (window_ != nullptr) window_->Update();
}

void WindowManager::TakeDisableButton(long control, BYTE disable) {
  if (window_ != nullptr) window_->SetDisabled(static_cast<rt::FieldNo>(control), disable != 0);
}

BYTE WindowManager::InsertAction() { return Level::CarryOn; }
BYTE WindowManager::ChangeAction() { return Level::CarryOn; }
BYTE WindowManager::DeleteAction() { return Level::CarryOn; }
BYTE WindowManager::SaveOnChangeAction() { return Level::CarryOn; }
BYTE WindowManager::SaveOnInsertAction() { return Level::CarryOn; }
