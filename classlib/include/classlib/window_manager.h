// The window procedure driver. A window procedure derives from it and overrides only what it
// needs; Run drives Init, the event loop (Ask) and Kill, and TakeEvent hands each event on.
#pragma once

#include <cstdint>
#include <functional>

#include "classlib/levels.h"
#include "runtime/events.h"

namespace rt {
class Window;
}
class ErrorClass;
class ToolbarClass;
class TranslatorClass;

class WindowManager {
 public:
  using BYTE = std::uint8_t;
  // Runs procedure `number` with a request code; what Run(number, request) does by default.
  using ProcedureRunner = std::function<BYTE(std::uint16_t number, BYTE request)>;

  WindowManager() = default;
  virtual ~WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // --- operations, in the class's slot order
  virtual BYTE Ask();  // the event loop: until the window closes
  virtual BYTE Init();
  virtual BYTE Kill();
  virtual void Open();  // opens the window last given to Open(window, owner)
  virtual void Open(rt::Window& window, rt::Window* owner = nullptr);
  virtual void PrimeFields();
  virtual BYTE PrimeUpdate();
  virtual void Reset(BYTE force = 0);
  virtual void RestoreField(long field);
  virtual BYTE Run();
  virtual BYTE Run(std::uint16_t number, BYTE request);
  virtual void SetAlerts();
  virtual void SetResponse(BYTE response);
  virtual BYTE TakeAccepted();
  virtual BYTE TakeCompleted();
  virtual BYTE TakeCloseEvent();
  virtual BYTE TakeEvent();
  virtual BYTE TakeFieldEvent();
  virtual BYTE TakeNewSelection();
  virtual BYTE TakeNotify(long code, long thread, long parameter);
  virtual BYTE TakeRejected();
  virtual BYTE TakeSelected();
  virtual BYTE TakeWindowEvent();
  virtual void Update();
  virtual void TakeDisableButton(long control, BYTE disable);
  virtual BYTE InsertAction();
  virtual BYTE ChangeAction();
  virtual BYTE DeleteAction();
  virtual BYTE SaveOnChangeAction();
  virtual BYTE SaveOnInsertAction();

  // --- registered helpers
  void AddItem(ToolbarClass& toolbar) noexcept { toolbar_ = &toolbar; }
  void AddItem(TranslatorClass& translator) noexcept { translator_ = &translator; }
  ToolbarClass* Toolbar() const noexcept { return toolbar_; }
  TranslatorClass* Translator() const noexcept { return translator_; }
  void SetProcedureRunner(ProcedureRunner runner) { runner_ = std::move(runner); }

  rt::Window* Window() const noexcept { return window_; }

  // --- the class's fields
  BYTE Request = 0;            // request code the procedure was started with
  rt::FieldNo FirstField = 0;  // control that receives the focus when the window opens
  ErrorClass* Errors = nullptr;
  long* VCRRequest = nullptr;
  BYTE Response = RequestResponse::Cancelled;

 private:
  rt::Window* window_ = nullptr;
  rt::Window* owner_ = nullptr;
  ToolbarClass* toolbar_ = nullptr;
  TranslatorClass* translator_ = nullptr;
  ProcedureRunner runner_;
  bool dead_ = true;
};
