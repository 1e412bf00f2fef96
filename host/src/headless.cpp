/*
 * Plays a script against the runtime's windows and writes the results as JSON lines. Run installs
 * itself as display, log, fault, program and thread listener, and those callbacks, on whatever
 * thread they run, put their entries in one locked Recorder. Go takes a step at a time: Act
 * performs it, Settle waits for the threads to go idle and handles their events, and Flush writes
 * the recorded entries followed by the windows that changed. Once the hooks are in, the returns in
 * Go pass through Stop, which shuts the session down, removes the hooks and writes the end line.
 */
#include "headless.h"

#include <dlfcn.h>

#include <algorithm>
#include <limits>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "classlib/error_class.h"
#include "json_output.h"
#include "closing.h"
#include "runtime/display.h"
#include "runtime/headless_display.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "suite/security_trace.h"

namespace host {
namespace {

using json::Object;

// Sorts the host's own lines after every thread's.
constexpr rt::ThreadNumber HostKey = std::numeric_limits<rt::ThreadNumber>::max();

// What happened since the last line, in the order each thread saw it.
class Recorder {
 public:
  // Called from the runtime's callbacks as well as from Run, so the lock covers the push. The
  // entry goes under the thread given here, which decides its place when Take sorts.
  void Add(rt::ThreadNumber thread, Object object) {
    std::lock_guard lock(mutex_);
    entries_.push_back({thread, std::move(object)});
  }
  // Sorted by thread, each thread's entries in their own order: the same at every run.
  std::vector<Object> Take() {
    std::vector<Entry> taken;
    {
      // The lock is held only for the swap, so threads that go on recording do not wait for the
      // sort. What they add from here on belongs to the next Take.
      std::lock_guard lock(mutex_);
      taken.swap(entries_);
    }
    // The sort must be stable, as the thread is the only key. Entries that arrive as 2a, 1a, 2b,
    // 1b leave as 1a, 1b, 2a, 2b, however the two threads happened to interleave.
    std::stable_sort(taken.begin(), taken.end(), [](const Entry& a, const Entry& b) { return a.thread < b.thread; });
    std::vector<Object> out;
    out.reserve(taken.size());
    for (auto& entry : taken) out.push_back(std::move(entry.object));
    return out;
  }

 private:
  struct Entry {
    rt::ThreadNumber thread;
    Object object;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The headless display, with every box and its answer recorded.
class RecordingDisplay final : public rt::Display {
 public:
  explicit RecordingDisplay(Recorder& recorder) : recorder_(recorder) {}

  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override { inner.Show(std::move(snapshot)); }
  void Closed(rt::WindowId window) override { inner.Closed(window); }
  // Passes the box to the headless display and records it with its answer. When there is none, the
  // box is recorded without an answer and kept for Settle to report, and NoAnswer goes on to the
  // asking thread, which must not carry on as if a button had been chosen.
  rt::Buttons Ask(const rt::MessageRequest& request) override {
    try {
      const auto answer = inner.Ask(request);
      // Counts the boxes that got an answer. Settle uses the count as an index into the script's
      // answers, and Go compares it with the number given, so a box that ends in NoAnswer must not
      // raise it.
      answered_.fetch_add(1);
      recorder_.Add(request.thread, json::Message(request, answer));
      return answer;
    } catch (const rt::NoAnswer&) {
      recorder_.Add(request.thread, json::Message(request, std::nullopt));
      std::lock_guard lock(mutex_);
      unanswered_.push_back(request);
      throw;
    }
  }
  void ReleaseWaiting() override { inner.ReleaseWaiting(); }
  void KeyNotTaken(rt::WindowId window, rt::FieldNo field, rt::KeyCode key) override {
    std::lock_guard lock(mutex_);
    notTaken_.push_back({window, field, key});
  }

  struct RefusedKey {
    rt::WindowId window;
    rt::FieldNo field;
    rt::KeyCode key;
  };
  std::vector<RefusedKey> TakeNotTaken() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(notTaken_);
    // A moved-from vector is valid but its content is unspecified; clearing it makes sure that the
    // next call does not report the same keys again.
    notTaken_.clear();
    return taken;
  }

  std::vector<rt::MessageRequest> TakeUnanswered() {
    std::lock_guard lock(mutex_);
    auto taken = std::move(unanswered_);
    unanswered_.clear();
    return taken;
  }
  long Answered() const { return answered_.load(); }

  // Public because Run works on it directly: it queues the script's answers there and reads the
  // open windows and their latest snapshots.
  rt::HeadlessDisplay inner;

 private:
  Recorder& recorder_;
  std::mutex mutex_;
  std::vector<rt::MessageRequest> unanswered_;
  std::vector<RefusedKey> notTaken_;
  std::atomic<long> answered_{0};
};

// Holds the state of one script run. The installed callbacks capture `this`, so Unhook has to run
// before the object goes away.
class Run {
 public:
  Run(Session& session, const HeadlessOptions& options, std::ostream& out)
      : session_(session), options_(options), out_(out), display_(std::make_shared<RecordingDisplay>(recorder_)) {}

  int Go(const std::vector<script::Step>& steps) {
    // The hooks come before Load so that log lines, faults and thread starts during loading are
    // recorded too.
    Hook();
    int code = 0;
    try {
      session_.Load();
      if (options_.traceSecurity) TraceSecurity();
    } catch (const std::exception& e) {
      Flush();
      Emit(json::Error(e.what()));
      return Stop(Exit::Unavailable);
    }
    try {
      session_.StartMenu();
      // The menu has to settle before its window can be looked up; until then its thread may not
      // have shown one.
      if (!Settle()) return Stop(Exit::RunFailed);
      current_ = MenuWindow();
      for (const auto& step : steps) {
        // A request to close ends the script here, as its end would: the shutdown runs in full.
        if (closing::Requested()) {
          // ExitCode is 128 plus the signal's number, so the subtraction gives the number back:
          // 143 becomes 15 for SIGTERM.
          Emit(json::Error("Se pidio terminar (senal " + std::to_string(closing::ExitCode() - 128) +
                           "): el guion se detiene antes de la linea " + std::to_string(step.line) + "."));
          return Stop(closing::ExitCode());
        }
        // The step's line is written before it is acted on, so that in the output its effects
        // follow it.
        Emit(json::Step(step));
        if (auto error = Act(step)) {
          Emit(json::Error(*error, step.line));
          return Stop(Exit::Usage);
        }
        if (!Settle()) return Stop(Exit::RunFailed);
        // Looked at only after Settle, since a key's refusal arrives through KeyNotTaken while the
        // threads work on it.
        if (auto refused = RefusedKeys()) {
          Emit(json::Error(*refused, step.line));
          return Stop(Exit::Usage);
        }
      }
      // Checked only at the end, because an answer may be meant for a box that a later line brings
      // up. With two answers given and one box answered, 1 < 2 and the run fails.
      if (display_->Answered() < answersGiven_) {
        Emit(json::Error("El guion dio una respuesta que ningun mensaje pidio."));
        return Stop(Exit::RunFailed);
      }
      // A signal that came during the last step still decides the exit code. Without one, nullopt
      // leaves the code to the session's Finish.
      code = Stop(closing::Requested() ? std::optional<int>(closing::ExitCode()) : std::nullopt);
    } catch (const std::exception& e) {
      Flush();
      Emit(json::Error(e.what()));
      code = Stop(Exit::RunFailed);
    }
    return code;
  }

 private:
  void Hook() {
    rt::SetDisplay(display_);
    auto& errors = session_.Errors();
    errors.SetInteractive(false);
    errors.SetLog([this](std::string_view line) { recorder_.Add(rt::ThisThread(), json::Log(std::string(line))); });
    rt::SetFaultReporter([this](rt::ThreadNumber thread, std::string_view what) {
      recorder_.Add(thread, json::Fault(thread, std::string(what)));
    });
    rt::SetProgramObserver([this](const std::string& program, const std::vector<std::string>& arguments) {
      // Only the file name is kept, so the line does not depend on the directory: "/opt/x/report"
      // is recorded as "report".
      recorder_.Add(rt::ThisThread(), json::Program(std::filesystem::path(program).filename().string(), arguments));
    });
    session_.SetThreadListener([this](const rt::ThreadEvent& event, const std::string& name) {
      recorder_.Add(event.thread, event.started ? json::ThreadStarted(event.thread, name, event.params)
                                                : json::ThreadEnded(event.thread, name));
    });
  }

  // Takes back what Hook and TraceSecurity installed. The callbacks and the display refer to this
  // Run and its recorder, so one left in place would be called on a destroyed object.
  void Unhook() {
    session_.SetThreadListener(nullptr);
    rt::SetProgramObserver(nullptr);
    rt::SetFaultReporter(nullptr);
    if (setTrace_ != nullptr) setTrace_(nullptr);
    session_.Errors().SetLog(nullptr);
    rt::SetDisplay(nullptr);
  }

  void TraceSecurity() {
    // The function is looked up in the loaded module, so this must follow Load. A missing symbol
    // throws, and Go then ends the run with Exit::Unavailable.
    setTrace_ = reinterpret_cast<void (*)(WOX71::TraceSink)>(dlsym(session_.Module(), "WOX71:SETTRACE"));
    if (setTrace_ == nullptr) throw std::runtime_error("El servicio de seguridad no ofrece su traza (WOX71:SETTRACE).");
    setTrace_([this](const WOX71::TraceEntry& entry) {
      recorder_.Add(rt::ThisThread(), json::Security(entry.operation, entry.arguments, entry.answer, entry.reason));
    });
  }

  // Waits until every thread has handled what it was sent, acts on what thread 1 received, and
  // again until nothing more comes; then writes what changed.
  bool Settle() {
    for (;;) {
      // The bound applies to each wait, not to the whole call: handling events can give the
      // threads new work, and the next pass starts with the full time again.
      if (!rt::WaitUntilIdle(options_.bound)) {
        Flush();
        Emit(json::Error("Los hilos no terminaron su trabajo en " + std::to_string(options_.bound.count()) +
                         " ms: se corta la ejecucion."));
        return false;
      }
      const auto pending = rt::TakePending();
      for (const auto& event : pending) {
        // Handle comes first because its verdict decides what is recorded: a notification that
        // turns out to be the end of a thread or of the menu is not written as a notification.
        const auto happening = session_.Handle(event);
        if (event.code == rt::Event::Notify && happening.kind != Happening::Kind::ThreadEnded &&
            happening.kind != Happening::Kind::MenuEnded) {
          recorder_.Add(event.notification.sender, json::Notification(event.notification));
        }
        // The host's own answer follows what the threads did.
        if (happening.menuShownAgain) recorder_.Add(HostKey, json::MenuShown(happening.thread));
      }
      // Only a pass that found no events ends the loop. Handling one may have set threads to work
      // again, so stopping after it could miss what they send.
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
      // With three answers given and one taken, Answered() is 1 and answers_[1] is the one that
      // did not fit the box. If all were taken, the index equals the size and the box simply had
      // no answer waiting.
      if (next < answers_.size()) {
        // Built only to read the button names from it, so the error names them just as the box's
        // JSON line does.
        const auto line = json::Message(box, std::nullopt);
        std::string buttons;
        for (const auto& name : line["botones"]) buttons += (buttons.empty() ? "" : ", ") + name.get<std::string>();
        Emit(json::Error("El guion responde '" + script::ButtonName(answers_[next]) + "' al " + asked +
                         ", que solo tiene los botones " + buttons + "."));
      } else {
        Emit(json::Error("Nadie respondio el " + asked + ": ponga 'responder ...' en el guion antes de la linea que lo pide."));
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
    // Field 0 stands for no control, and the window may have no snapshot; the message then leaves
    // out the focus.
    const auto* control = shot && key.field != 0 ? shot->Control(key.field) : nullptr;
    if (control != nullptr) where += " con el foco en " + control->layout.name;
    return "Nadie toma la tecla " + script::KeyName(key.key) + " en " + where + ".";
  }

  void Flush() {
    for (const auto& object : recorder_.Take()) Emit(object);
    auto open = display_->inner.OpenWindows();
    // Sorted by thread and then by id, so that the order of the lines, and the numbers given to
    // new windows, do not depend on the order in which the display lists them.
    std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
      return a->thread != b->thread ? a->thread < b->thread : a->id < b->id;
    });
    // Windows that have closed since they were last written.
    for (auto it = written_.begin(); it != written_.end();) {
      const bool stillOpen =
          std::any_of(open.begin(), open.end(), [&](const auto& shot) { return shot->id == it->first; });
      if (stillOpen) {
        ++it;
        continue;
      }
      Emit(json::WindowClosed(it->second.number, it->second.thread, it->second.name));
      it = written_.erase(it);
    }
    for (const auto& shot : open) {
      auto [it, fresh] = written_.try_emplace(shot->id);
      if (fresh) {
        // Windows are numbered 1, 2, 3 in the order they are first written, apart from the
        // runtime's ids. One that opens and closes between two flushes gets neither a number nor a
        // line.
        it->second.number = ++windows_;
        it->second.thread = shot->thread;
        it->second.name = shot->name;
      }
      auto object = json::Window(*shot, it->second.number);
      auto line = json::Line(object);
      // Comparing the finished lines means that a window is written again only when something
      // visible in its JSON has changed.
      if (line == it->second.last) continue;
      it->second.last = line;
      Write(line);
    }
  }

  void Emit(const Object& object) { Write(json::Line(object)); }
  void Write(const std::string& line) { out_ << line << '\n' << std::flush; }

  int Stop(std::optional<int> failure) {
    // What happened before the shutdown is written first; otherwise the sort by thread would mix
    // it with the entries of the shutdown itself.
    Flush();
    int code = session_.Finish(options_.bound, [this] {
      // The trace function lives in the session's module. Setting the pointer to null here keeps
      // Unhook from calling it again after Finish.
      if (setTrace_ != nullptr) setTrace_(nullptr);
      setTrace_ = nullptr;
    });
    // The threads' ends and the windows closed by the shutdown.
    for (const auto& event : rt::TakePending()) session_.Handle(event);
    Flush();
    Unhook();
    // A given failure wins over the code from Finish, so a script error is reported as such even
    // when the shutdown went well.
    if (failure) code = *failure;
    Emit(json::End(code));
    return code;
  }

  rt::WindowId MenuWindow() const {
    const auto menu = session_.MenuThread();
    for (const auto& shot : display_->inner.OpenWindows()) {
      if (shot->thread == menu) return shot->id;
    }
    // With 0, steps that need a window are refused until the script chooses one.
    return 0;
  }

  std::shared_ptr<const rt::WindowSnapshot> FindWindow(const std::string& target) const {
    std::shared_ptr<const rt::WindowSnapshot> found;
    for (const auto& shot : display_->inner.OpenWindows()) {
      if (rt::SameKey(shot->name, target) || shot->caption == target) {
        // Several windows can share a name or caption; the highest id wins, so of 3 and 7 the
        // result is 7.
        if (!found || shot->id > found->id) found = shot;
      }
    }
    return found;
  }

  // Gives the row counted from 1, or nullopt when the list has no such row. In a list of three,
  // number 4 finds nothing, while a text equal to the first row's gives 1. If rows repeat a text,
  // the first one counts.
  std::optional<long> RowOf(const rt::ControlSnapshot& list, const script::RowRef& row) const {
    if (const auto* number = std::get_if<long>(&row)) {
      if (*number > static_cast<long>(list.rows.size())) return std::nullopt;
      return *number;
    }
    const auto& text = std::get<std::string>(row);
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
      if (rt::SameKey(list.rows[i].text, text)) return static_cast<long>(i + 1);
    }
    return std::nullopt;
  }

  // Why a verb does not fit the kind of control it names: typing into a button or checking a list
  // would act on it as something it is not.
  static std::optional<std::string> Unfit(const script::Step& step, const rt::ControlSnapshot& control) {
    using script::Verb;
    using Kind = rt::ControlKind;
    const auto kind = control.layout.kind;
    // The word as the script wrote it, up to the first blank, so that the message repeats the
    // user's own verb.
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
      // The list verbs pass here; Act checks for a list itself before it looks for the row.
      default:
        break;
    }
    return std::nullopt;
  }

  // Performs one line; a Spanish message when it cannot.
  std::optional<std::string> Act(const script::Step& step) {
    using script::Verb;
    // The checks go from least to most needed: answers, the menu and the choice of a window work
    // without a current window, keys, resizing and closing need an open one, and the rest also
    // need a control in it.
    if (step.verb == Verb::Answer) {
      display_->inner.ScriptAnswer(step.answer);
      ++answersGiven_;
      answers_.push_back(step.answer);
      return std::nullopt;
    }
    if (step.verb == Verb::ShowMenu) {
      if (!session_.MenuRunning()) return std::string("El menu ya no esta abierto.");
      session_.ShowMenu();
      return std::nullopt;
    }
    if (step.verb == Verb::Window) {
      const auto shot = FindWindow(step.target);
      if (!shot) return "No hay ninguna ventana abierta con el nombre o el titulo \"" + step.target + "\".";
      current_ = shot->id;
      return std::nullopt;
    }
    if (current_ == 0) return std::string("No hay ventana sobre la que actuar: elija una con 'ventana'.");
    const auto shot = display_->inner.Latest(current_);
    // Both are asked, as having a snapshot does not show that the window is still open. current_
    // keeps the closed window's id, so later steps fail here too until the script chooses another.
    if (!shot || !display_->inner.IsOpen(current_)) return std::string("La ventana elegida ya se cerro.");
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
    if (control == nullptr) {
      return "La ventana \"" + shot->name + "\" no tiene el control " + step.target + ".";
    }
    if (auto refused = Unfit(step, *control)) return refused;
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
        if (control->layout.kind != rt::ControlKind::List) return step.target + " no es una lista.";
        const auto row = RowOf(*control, step.row);
        if (!row) {
          const auto* text = std::get_if<std::string>(&step.row);
          return text ? step.target + " no tiene ninguna fila \"" + *text + "\"."
                      : step.target + " no tiene la fila " + std::to_string(std::get<long>(step.row)) + ".";
        }
        if (step.verb == Verb::Highlight) rt::Input::Highlight(current_, field, *row);
        if (step.verb == Verb::Choose) rt::Input::Choose(current_, field, *row);
        if (step.verb == Verb::Expand) rt::Input::ExpandNode(current_, field, *row);
        if (step.verb == Verb::Collapse) rt::Input::CollapseNode(current_, field, *row);
        break;
      }
      default:
        break;
    }
    return std::nullopt;
  }

  struct Written {
    int number = 0;
    rt::ThreadNumber thread = 0;
    std::string name;
    std::string last;
  };

  Session& session_;
  const HeadlessOptions& options_;
  std::ostream& out_;
  // Declared before display_, which holds a reference to it, so that it is destroyed after Run has
  // let go of the display.
  Recorder recorder_;
  std::shared_ptr<RecordingDisplay> display_;
  void (*setTrace_)(WOX71::TraceSink) = nullptr;
  rt::WindowId current_ = 0;
  long answersGiven_ = 0;
  std::vector<rt::Buttons> answers_;  // the script's answers, in its order
  int windows_ = 0;
  std::map<rt::WindowId, Written> written_;
};

}  // namespace

int RunHeadless(Session& session, const std::vector<script::Step>& steps, const HeadlessOptions& options,
                std::ostream& out) {
  Run run(session, options, out);
  return run.Go(steps);
}

}  // namespace host
