#include "headless.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <set>

#include "classlib/error_class.h"
#include "classlib/whole_file.h"
#include "json_output.h"
#include "recording.h"
#include "closing.h"
#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "suite/data.h"
#include "suite/security_trace.h"

namespace host {
namespace {

using json::Object;

using recording::Changes;
using recording::NumberRanges;
using recording::Output;
using recording::RecordingDisplay;

// Whether two snapshots of a control read the same in a window line: every field the line shows.
bool ReadsTheSame(const rt::ControlSnapshot& a, const rt::ControlSnapshot& b) {
  const auto& x = a.layout;
  const auto& y = b.layout;
  return x.no == y.no && x.name == y.name && x.kind == y.kind && x.at == y.at && x.font == y.font &&
         x.background == y.background && x.textColour == y.textColour && x.icon == y.icon && x.cursor == y.cursor &&
         x.picture == y.picture && x.tip == y.tip && x.message == y.message && x.parent == y.parent &&
         x.format == y.format && x.tree == y.tree && a.text == b.text && a.value == b.value && a.hidden == b.hidden &&
         a.disabled == b.disabled && a.selectedRow == b.selectedRow && a.settings == b.settings && a.rows == b.rows;
}

bool SetsUpTheStart(script::Verb verb) { return verb == script::Verb::Request || verb == script::Verb::Saved; }

// Input that reaches a window only when nothing covers it.
bool IsInput(script::Verb verb) {
  using script::Verb;
  switch (verb) {
    case Verb::Highlight:
    case Verb::Choose:
    case Verb::Expand:
    case Verb::Collapse:
    case Verb::Type:
    case Verb::Check:
    case Verb::Press:
    case Verb::Key:
    case Verb::Resize:
    case Verb::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

class HeadlessRun::Impl {
 public:
  Impl(Session& session, const HeadlessOptions& options, std::ostream& out)
      : session_(session),
        options_(options),
        out_(out),
        display_(std::make_shared<RecordingDisplay>(out_, changes_, options.shown)) {}

  std::optional<int> Begin() {
    Hook();
    try {
      session_.Load();
      if (options_.traceSecurity) TraceSecurity();
    } catch (const std::exception& e) {
      Flush();
      out_.Emit(json::Error(e.what()));
      return Stop(Exit::Unavailable);
    }
    return std::nullopt;
  }

  std::optional<int> Do(const script::Step& step) {
    if (stopped_) return code_;
    // A request to close ends the script here, as its end would: the shutdown runs in full.
    if (closing::Requested()) {
      out_.Emit(json::Error("Se pidio terminar (senal " + std::to_string(closing::ExitCode() - 128) +
                            "): el guion se detiene antes de la linea " + std::to_string(step.line) + "."));
      return Stop(closing::ExitCode());
    }
    try {
      line_ = step.line;
      if (!started_ && !SetsUpTheStart(step.verb) && !StartMenu()) return Stop(Unsettled());
      if (refused_) return NotAdmitted();
      out_.Emit(json::Step(step));
      if (auto error = Act(step)) {
        // An empty text: a failed settle has written its own error line.
        if (error->text.empty()) return Stop(error->code);
        out_.Emit(json::Error(error->text, step.line));
        return Stop(error->code);
      }
      if (!Settle()) return Stop(Unsettled());
      if (refused_) return NotAdmitted();
      if (auto refused = RefusedKeys()) {
        out_.Emit(json::Error(*refused, step.line));
        return Stop(Exit::Usage);
      }
      if (out_.Failure()) return Stop(Exit::RunFailed);
    } catch (const std::exception& e) {
      Flush();
      out_.Emit(json::Error(e.what(), step.line));
      return Stop(Exit::RunFailed);
    }
    return std::nullopt;
  }

  int End() {
    if (stopped_) return code_;
    try {
      if (!started_ && !StartMenu()) return Stop(Unsettled());
      if (refused_) return NotAdmitted();
      if (display_->Answered() < answersGiven_) {
        // The first answer not taken is the one that no box asked for.
        const auto unused = static_cast<std::size_t>(display_->Answered());
        out_.Emit(json::Error("El guion dio una respuesta que ningun mensaje pidio.",
                              unused < answerLines_.size() ? answerLines_[unused] : 0));
        return Stop(Exit::RunFailed);
      }
      return Stop(closing::Requested() ? std::optional<int>(closing::ExitCode()) : std::nullopt);
    } catch (const std::exception& e) {
      Flush();
      out_.Emit(json::Error(e.what()));
      return Stop(Exit::RunFailed);
    }
  }

 private:
  struct Failure {
    std::string text;
    int code = Exit::Usage;
  };
  // What was last written of a window, and of each of its controls.
  struct Written {
    int number = 0;
    rt::ThreadNumber thread = 0;
    std::string name;
    std::uint64_t version = 0;
    std::string last;
    std::shared_ptr<const rt::WindowSnapshot> shot;  // the snapshot `controls` were written from
    std::vector<std::string> controls;
  };

  void Hook() {
    rt::SetDisplay(display_);
    auto& errors = session_.Errors();
    errors.SetInteractive(false);
    errors.SetLog([this](std::string_view line) { out_.Emit(json::Log(std::string(line))); });
    faults_ = rt::SubscribeFaults([this](rt::ThreadNumber thread, std::string_view what) {
      {
        std::lock_guard lock(mutex_);
        faulted_.insert(thread);
      }
      out_.Emit(json::Fault(thread, std::string(what)));
    });
    programs_ = rt::SubscribePrograms([this](const std::string& program, const std::vector<std::string>& arguments) {
      out_.Emit(json::Program(std::filesystem::path(program).filename().string(), arguments));
    });
    session_.SetThreadListener([this](const rt::ThreadEvent& event, const std::string& name) {
      {
        std::lock_guard lock(mutex_);
        if (event.started) {
          live_[event.thread] = {.thread = event.thread, .name = name, .caption = event.caption};
          seenStarting_.Add(event.thread);
        } else {
          live_.erase(event.thread);
          seenStarting_.Add(event.thread);  // one that started before the run's hook ended too
        }
      }
      out_.Emit(event.started ? json::ThreadStarted(event.thread, name, event.params, event.caption)
                              : json::ThreadEnded(event.thread, name, event.caption));
      changes_.Note();
    });
  }

  void Unhook() {
    session_.SetThreadListener(nullptr);
    programs_.Release();
    faults_.Release();
    if (setTrace_ != nullptr) setTrace_(nullptr);
    session_.Errors().SetLog(nullptr);
    rt::SetDisplay(nullptr);
  }

  void TraceSecurity() {
    setTrace_ = reinterpret_cast<void (*)(WOX71::TraceSink)>(session_.Find("WOX71:SETTRACE"));
    if (setTrace_ == nullptr) throw std::runtime_error("El servicio de seguridad no ofrece su traza (WOX71:SETTRACE).");
    setTrace_([this](const WOX71::TraceEntry& entry) {
      out_.Emit(json::Security(entry.operation, entry.arguments, entry.answer, entry.reason));
    });
  }

  // The menu with the request code and the saved procedure that the script set up.
  bool StartMenu() {
    started_ = true;
    if (savedProcedure_) {
      WOX::PROCESO.Set(rt::String<25>(*savedProcedure_));
      savedProcedure_.reset();
    }
    session_.StartMenu(request_);
    request_.reset();
    if (!Settle()) return false;
    current_ = MenuWindow();
    return true;
  }

  // Acts on what thread 1 received; `shutdown`: the host's shutdown is ending the threads.
  void Handle(const std::vector<rt::EventRecord>& pending, bool shutdown) {
    for (const auto& event : pending) {
      const auto happening = session_.Handle(event);
      if (event.code == rt::Event::Notify && happening.kind != Happening::Kind::ThreadEnded &&
          happening.kind != Happening::Kind::MenuEnded) {
        out_.Emit(json::Notification(event.notification));
      }
      if (happening.kind == Happening::Kind::MenuEnded) {
        bool faulted = false;
        {
          std::lock_guard lock(mutex_);
          faulted = faulted_.count(happening.thread) != 0;
        }
        if (!faulted && !shutdown && session_.MenuRefused()) refused_ = true;
        const char* reason = faulted                                 ? "fallo"
                             : !display_->Showed(happening.thread) ? "rechazado"
                             : shutdown                              ? "apagado"
                                                                     : "cerrado";
        out_.Emit(json::MenuEnded(happening.thread, reason, session_.MenuResponse()));
      }
      if (happening.kind == Happening::Kind::ThreadEnded || happening.kind == Happening::Kind::MenuEnded) {
        display_->Forget(happening.thread);
        std::lock_guard lock(mutex_);
        faulted_.erase(happening.thread);
      }
      // The host's own answer follows what the threads did.
      if (happening.menuShownAgain) out_.Emit(json::MenuShown(happening.thread));
    }
  }

  // Waits until every thread has handled what it was sent, acts on what thread 1 received, and
  // again until nothing more comes; then writes what changed.
  // False when they did not, with the error line written; `Unsettled` then says how the run ends.
  bool Settle() {
    for (;;) {
      const auto idle = closing::WaitUntilIdle(options_.bound);
      if (idle == closing::Idle::Closing) {
        Flush();
        out_.Emit(json::Error("Se pidio terminar (senal " + std::to_string(closing::ExitCode() - 128) +
                                  ") mientras los hilos trabajaban: se corta la ejecucion.",
                              line_));
        return false;
      }
      if (idle == closing::Idle::TimedOut) {
        Flush();
        out_.Emit(json::Error("Los hilos no terminaron su trabajo en " + std::to_string(options_.bound.count()) +
                                  " ms: se corta la ejecucion.",
                              line_));
        return false;
      }
      const auto pending = rt::TakePending();
      Handle(pending, false);
      if (pending.empty()) break;
    }
    Flush();
    const auto unanswered = display_->TakeUnanswered();
    if (!unanswered.empty()) {
      const auto& box = unanswered.front();
      const auto asked = "mensaje \"" + rt::MessageLines(box.text) + "\" (titulo \"" + box.caption + "\") del hilo " +
                         std::to_string(box.thread);
      // Answers are taken in the script's order: the first not taken is the one the box refused.
      const auto next = static_cast<std::size_t>(display_->Answered());
      if (next < answers_.size()) {
        const auto line = json::Message(box, std::nullopt);
        std::string buttons;
        for (const auto& name : line["botones"]) buttons += (buttons.empty() ? "" : ", ") + name.get<std::string>();
        out_.Emit(json::Error("El guion responde '" + script::ButtonName(answers_[next]) + "' al " + asked +
                                  ", que solo tiene los botones " + buttons + ".",
                              answerLines_[next]));
      } else {
        out_.Emit(json::Error("Nadie respondio el " + asked + ": ponga 'responder ...' en el guion antes de la linea que lo pide.",
                              line_));
      }
      return false;
    }
    return true;
  }

  // A key of the script that no control took: said, never dropped.
  std::optional<std::string> RefusedKeys() {
    const auto refused = display_->TakeNotTaken();
    if (refused.empty()) return std::nullopt;
    const auto& key = refused.front();
    const auto shot = display_->inner.Latest(key.window);
    std::string where = shot ? "la ventana \"" + shot->name + "\"" : std::string("la ventana");
    const auto* control = shot && key.field != 0 ? shot->Control(key.field) : nullptr;
    if (control != nullptr) where += " con el foco en " + control->layout.name;
    return "Nadie toma la tecla " + rt::KeyName(key.key) + " en " + where + ".";
  }

  // The windows that closed, then each window whose snapshot is new and reads differently from
  // the line last written of it: a redraw that changes nothing writes nothing.
  void Flush() {
    auto open = display_->inner.OpenWindows();
    std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
      return a->thread != b->thread ? a->thread < b->thread : a->id < b->id;
    });
    for (auto it = written_.begin(); it != written_.end();) {
      const bool stillOpen =
          std::any_of(open.begin(), open.end(), [&](const auto& shot) { return shot->id == it->first; });
      if (stillOpen) {
        ++it;
        continue;
      }
      out_.Emit(json::WindowClosed(it->second.number, it->second.thread, it->second.name));
      it = written_.erase(it);
    }
    for (const auto& shot : open) {
      auto [it, fresh] = written_.try_emplace(shot->id);
      auto& written = it->second;
      if (fresh) {
        written.number = ++windows_;
        written.thread = shot->thread;
        written.name = shot->name;
      } else if (shot->version == written.version) {
        continue;  // the very snapshot written or skipped last time
      }
      written.version = shot->version;
      auto line = WindowLine(shot, written);
      if (line == written.last) continue;
      written.last = std::move(line);
      out_.Write(written.last);
    }
  }

  // A window's line, reusing the text of each control that reads as it did in the window's
  // previous snapshot (a list's rows are shared between snapshots while they stand unchanged).
  static std::string WindowLine(const std::shared_ptr<const rt::WindowSnapshot>& shot, Written& written) {
    auto line = json::Line(json::WindowHeader(*shot, written.number));
    line.pop_back();  // the header's closing brace
    line += ",\"controles\":[";
    const auto* before = written.shot.get();
    std::vector<std::string> controls;
    controls.reserve(shot->controls.size());
    for (std::size_t i = 0; i < shot->controls.size(); ++i) {
      const auto& control = shot->controls[i];
      const bool same = before != nullptr && i < before->controls.size() && i < written.controls.size() &&
                        ReadsTheSame(before->controls[i], control);
      controls.push_back(same ? std::move(written.controls[i]) : json::Line(json::Control(control)));
      if (i > 0) line += ',';
      line += controls.back();
    }
    line += "]}";
    written.shot = shot;
    written.controls = std::move(controls);
    return line;
  }

  // The security service did not admit the user to the menu: said, and the run ends.
  int NotAdmitted() {
    out_.Emit(json::Error(session_.RefusalMessage()));
    return Stop(Exit::NotAdmitted);
  }

  int Stop(std::optional<int> failure) {
    if (stopped_) return code_;
    stopped_ = true;
    Flush();
    int code = session_.Finish(options_.bound, [this] {
      if (setTrace_ != nullptr) setTrace_(nullptr);
      setTrace_ = nullptr;
    });
    // The threads' ends and the windows closed by the shutdown.
    Handle(rt::TakePending(), true);
    Flush();
    Unhook();
    if (failure) code = *failure;
    out_.Emit(json::End(code));
    if (const auto lost = out_.Failure()) {
      std::cerr << "evaluacion: " << *lost << "; la ejecucion termina con error.\n";
      code = Exit::RunFailed;
    }
    code_ = code;
    return code;
  }

  rt::WindowId MenuWindow() const {
    const auto menu = session_.MenuThread();
    for (const auto& shot : display_->inner.OpenWindows()) {
      if (shot->thread == menu) return shot->id;
    }
    return 0;
  }

  // Whether a script's text names the procedure: by its exported name, as scripts always have, or
  // by the caption it was chosen by.
  static bool Names(const Procedure& procedure, const std::string& target) {
    return rt::SameName(procedure.name, target) || (!procedure.caption.empty() && rt::SameName(procedure.caption, target));
  }

  // A window by its layout's name, its caption, or the procedure its thread runs.
  std::shared_ptr<const rt::WindowSnapshot> FindWindow(const std::string& target) const {
    std::set<rt::ThreadNumber> named;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [thread, procedure] : live_) {
        if (Names(procedure, target)) named.insert(thread);
      }
    }
    std::shared_ptr<const rt::WindowSnapshot> found;
    for (const auto& shot : display_->inner.OpenWindows()) {
      if (rt::SameName(shot->name, target) || shot->caption == target || named.count(shot->thread) != 0) {
        if (!found || shot->id > found->id) found = shot;
      }
    }
    return found;
  }

  // The newest shown window of the same thread opened after `window`: it takes the input that the
  // user sends, as on the desktop.
  std::shared_ptr<const rt::WindowSnapshot> CoverOf(rt::WindowId window) const {
    const auto open = display_->inner.OpenWindows();
    const auto self = std::find_if(open.begin(), open.end(), [&](const auto& shot) { return shot->id == window; });
    if (self == open.end()) return nullptr;
    std::shared_ptr<const rt::WindowSnapshot> cover;
    for (const auto& shot : open) {
      if (shot->thread != (*self)->thread || shot->id <= window || shot->hidden) continue;
      if (!cover || shot->id > cover->id) cover = shot;
    }
    return cover;
  }

  // Why a verb does not fit the kind of control it names: typing into a button or checking a list
  // would act on it as something it is not.
  static std::optional<std::string> Unfit(const script::Step& step, const rt::ControlSnapshot& control) {
    using script::Verb;
    using Kind = rt::ControlKind;
    const auto kind = control.layout.kind;
    const auto verb = step.source.substr(0, step.source.find_first_of(" \t"));
    const auto refuse = [&](const char* fits) -> std::optional<std::string> {
      return "'" + verb + "' no se aplica a " + step.target + " (" + json::KindName(kind) + "): solo a " + fits + ".";
    };
    switch (step.verb) {
      case Verb::Press:
        if (kind != Kind::Button && kind != Kind::Tab) return refuse("un boton o una pestana");
        break;
      case Verb::Type:
        if (kind != Kind::Entry && kind != Kind::Text) return refuse("una entrada o un texto");
        break;
      case Verb::Check:
        if (kind != Kind::Check) return refuse("una casilla");
        break;
      default:
        break;
    }
    return std::nullopt;
  }

  // A row by number, caption or record field; a Spanish message when there is none, or when a
  // field names several rows.
  std::variant<long, std::string> RowOf(const rt::ControlSnapshot& list, const script::Step& step) const {
    const auto& row = step.row;
    if (const auto* number = std::get_if<long>(&row)) {
      if (*number > static_cast<long>(list.rows.size())) {
        return step.target + " no tiene la fila " + std::to_string(*number) + ".";
      }
      return *number;
    }
    if (const auto* text = std::get_if<std::string>(&row)) {
      for (std::size_t i = 0; i < list.rows.size(); ++i) {
        if (rt::SameName(list.rows[i].text, *text)) return static_cast<long>(i + 1);
      }
      return step.target + " no tiene ninguna fila \"" + *text + "\".";
    }
    const auto& record = std::get<script::RecordRef>(row);
    long found = 0;
    int matches = 0;
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
      for (const auto& [field, value] : list.rows[i].record) {
        if (field == record.field && rt::SameName(value, record.value)) {
          if (matches++ == 0) found = static_cast<long>(i + 1);
        }
      }
    }
    if (matches == 1) return found;
    if (matches == 0) return step.target + " no tiene ninguna fila del procedimiento \"" + record.value + "\".";
    return step.target + " tiene " + std::to_string(matches) + " filas del procedimiento \"" + record.value +
           "\": elija la fila por su numero.";
  }

  bool Met(const script::Step& step) const {
    using script::WaitFor;
    switch (step.wait) {
      case WaitFor::Window:
        return FindWindow(step.target) != nullptr;
      case WaitFor::Uncovered:
        return CoverOf(current_) == nullptr;
      case WaitFor::ThreadEnd: {
        std::lock_guard lock(mutex_);
        if (step.thread != 0) return seenStarting_.Contains(step.thread) && live_.count(step.thread) == 0;
        return std::none_of(live_.begin(), live_.end(),
                            [&](const auto& entry) { return Names(entry.second, step.target); });
      }
    }
    return true;
  }

  // The exit code of a run whose threads did not settle: the signal's when one asked to close.
  static int Unsettled() { return closing::Requested() ? closing::ExitCode() : Exit::RunFailed; }

  std::string Awaited(const script::Step& step) const {
    using script::WaitFor;
    switch (step.wait) {
      case WaitFor::Window: return "una ventana \"" + step.target + "\"";
      case WaitFor::Uncovered: return "que nada cubra la ventana elegida";
      case WaitFor::ThreadEnd:
        return step.thread != 0 ? "el fin del hilo " + std::to_string(step.thread)
                                : "el fin de los hilos de " + step.target;
    }
    return {};
  }

  // Waits until the step's condition holds, settling the threads at each change.
  std::optional<Failure> Wait(const script::Step& step) {
    const auto bound = step.boundMs != 0 ? std::chrono::milliseconds(step.boundMs) : options_.bound;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const auto seen = changes_.Generation();
      if (!Settle()) return Failure{"", Unsettled()};
      if (Met(step)) return std::nullopt;
      const auto outcome = changes_.WaitPast(seen, deadline);
      if (outcome == Changes::Outcome::Closing) {
        return Failure{"Se pidio terminar (senal " + std::to_string(closing::ExitCode() - 128) + ") mientras se esperaba " +
                           Awaited(step) + ".",
                       closing::ExitCode()};
      }
      if (outcome == Changes::Outcome::TimedOut) {
        return Failure{"Se espero " + Awaited(step) + " " + std::to_string(bound.count()) + " ms sin que llegara.",
                       Exit::RunFailed};
      }
    }
  }

  // Performs one line; a Spanish message and the exit code when it cannot.
  std::optional<Failure> Act(const script::Step& step) {
    using script::Verb;
    switch (step.verb) {
      case Verb::Answer:
        display_->inner.ScriptAnswer(step.answer);
        ++answersGiven_;
        answers_.push_back(step.answer);
        answerLines_.push_back(step.line);
        return std::nullopt;
      case Verb::ShowMenu:
        if (!session_.MenuRunning()) return Failure{"El menu ya no esta abierto."};
        session_.ShowMenu();
        return std::nullopt;
      case Verb::Event:
        if (!session_.MenuRunning()) return Failure{"El menu ya no esta abierto."};
        if (step.event == script::ShowMenuEvent) {
          session_.ShowMenu();
        } else {
          GLO::QVARIA.Update([&](SessionVariables& variables) {
            variables.SetLongAt(MenuHost::HostRequestOffset, static_cast<std::int32_t>(step.value));
          });
          rt::Post(static_cast<rt::EventCode>(step.event), 0, session_.MenuThread());
        }
        return std::nullopt;
      case Verb::Request:
      case Verb::Saved:
        if (session_.MenuRunning()) {
          return Failure{"El menu ya esta abierto: '" + step.source.substr(0, step.source.find(' ')) +
                         "' vale para el proximo comienzo del menu (al principio del guion o antes de 'abrir-menu')."};
        }
        if (step.verb == Verb::Request) request_ = static_cast<int>(step.value);
        if (step.verb == Verb::Saved) savedProcedure_ = step.text;
        return std::nullopt;
      case Verb::StartMenu:
        if (session_.MenuRunning()) return Failure{"El menu ya esta abierto."};
        if (!StartMenu()) return Failure{"", Unsettled()};
        return std::nullopt;
      case Verb::Wait:
        return Wait(step);
      case Verb::Window: {
        const auto shot = FindWindow(step.target);
        if (!shot) return Failure{"No hay ninguna ventana abierta con el nombre o el titulo \"" + step.target + "\"."};
        current_ = shot->id;
        return std::nullopt;
      }
      default:
        break;
    }
    if (current_ == 0) return Failure{"No hay ventana sobre la que actuar: elija una con 'ventana'."};
    const auto shot = display_->inner.Latest(current_);
    if (!shot || !display_->inner.IsOpen(current_)) return Failure{"La ventana elegida ya se cerro."};
    if (IsInput(step.verb)) {
      if (const auto cover = CoverOf(current_)) {
        // The user cannot reach a covered window either: the line is said and skipped.
        auto line = json::Error("ventana cubierta por \"" + cover->caption + "\" (" + cover->name + "): la linea no llega a \"" +
                                    shot->caption + "\"; use 'esperar libre' para esperar a que se cierre.",
                                step.line);
        line["sigue"] = true;
        out_.Emit(line);
        return std::nullopt;
      }
    }
    switch (step.verb) {
      case Verb::Key:
        // To the control that has the focus; the window's alerted keys come first.
        rt::Input::KeyOn(current_, shot->focus, step.key);
        return std::nullopt;
      case Verb::Resize:
        rt::Input::Resize(current_, step.width, step.height);
        return std::nullopt;
      case Verb::Close:
        rt::Input::Close(current_);
        return std::nullopt;
      default:
        break;
    }
    const auto* control = shot->Control(step.target);
    if (control == nullptr) return Failure{"La ventana \"" + shot->name + "\" no tiene el control " + step.target + "."};
    if (auto refused = Unfit(step, *control)) return Failure{*refused};
    const auto field = control->layout.no;
    switch (step.verb) {
      case Verb::Press:
        rt::Input::Press(current_, field);
        break;
      case Verb::Type:
        rt::Input::Type(current_, field, step.text);
        break;
      case Verb::Check:
        rt::Input::Check(current_, field, step.checked);
        break;
      case Verb::Highlight:
      case Verb::Choose:
      case Verb::Expand:
      case Verb::Collapse: {
        if (control->layout.kind != rt::ControlKind::List) return Failure{step.target + " no es una lista."};
        const auto row = RowOf(*control, step);
        if (const auto* why = std::get_if<std::string>(&row)) return Failure{*why};
        const long number = std::get<long>(row);
        if (step.verb == Verb::Highlight) rt::Input::Highlight(current_, field, number);
        if (step.verb == Verb::Choose) rt::Input::Choose(current_, field, number);
        if (step.verb == Verb::Expand) rt::Input::ExpandNode(current_, field, number);
        if (step.verb == Verb::Collapse) rt::Input::CollapseNode(current_, field, number);
        break;
      }
      default:
        break;
    }
    return std::nullopt;
  }


  Session& session_;
  const HeadlessOptions& options_;
  Output out_;
  Changes changes_;
  std::shared_ptr<RecordingDisplay> display_;
  void (*setTrace_)(WOX71::TraceSink) = nullptr;
  rt::WindowId current_ = 0;
  long answersGiven_ = 0;
  std::vector<rt::Buttons> answers_;  // the script's answers, in its order
  std::vector<int> answerLines_;      // the script line of each
  int line_ = 0;                      // the script line being done; 0 before the first
  bool refused_ = false;              // the menu ended without opening: its user is not admitted
  int windows_ = 0;
  std::map<rt::WindowId, Written> written_;
  bool started_ = false;
  bool stopped_ = false;
  int code_ = 0;
  std::optional<int> request_;
  std::optional<std::string> savedProcedure_;
  mutable std::mutex mutex_;
  std::map<rt::ThreadNumber, Procedure> live_;
  NumberRanges seenStarting_;  // every thread seen to start; those not live have ended
  std::set<rt::ThreadNumber> faulted_;
  // Last, so that they are released first.
  rt::Subscription faults_;
  rt::Subscription programs_;
};

HeadlessRun::HeadlessRun(Session& session, const HeadlessOptions& options, std::ostream& out)
    : impl_(std::make_unique<Impl>(session, options, out)) {}
// A run left without End still stops: the runtime's hooks must not outlive it.
HeadlessRun::~HeadlessRun() { impl_->End(); }
std::optional<int> HeadlessRun::Begin() { return impl_->Begin(); }
std::optional<int> HeadlessRun::Do(const script::Step& step) { return impl_->Do(step); }
int HeadlessRun::End() { return impl_->End(); }

int RunHeadless(Session& session, const std::vector<script::Step>& steps, const HeadlessOptions& options,
                std::ostream& out) {
  HeadlessRun run(session, options, out);
  if (auto code = run.Begin()) return *code;
  for (const auto& step : steps) {
    if (auto code = run.Do(step)) return *code;
  }
  return run.End();
}

}  // namespace host
