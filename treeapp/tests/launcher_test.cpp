// The launcher: which procedure each key starts, with which stack and texts; the help branch,
// the administration program's command line, "Salir", and the hide-and-notify step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "classlib/error_class.h"
#include "menu_fixture.h"
#include "module/module_objects.h"
#include "runtime/program.h"
#include "treeapp/tree_app.h"
#include "testsupport/scratch.h"

namespace {

using menu_test::MenuTest;
using TULVA::treeapp::TreeApp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace Field = TULVA::treeapp::Field;

// One entry of the evaluation branch and what launching it should do. The texts are the arguments
// the started procedure must receive, in order.
struct KeyCase {
  const char* key;        // as written in the entry
  const char* started;    // exported name; empty: nothing started
  std::vector<std::string> texts;
};

// The two keys that begin with "?" start no thread: one does nothing that is checked here, the
// other calls the help directly. An empty text in a list is still an argument, so {""} differs
// from {}.
const KeyCase EvaluationKeys[] = {
    {"Dunf:SlcHEVE", "DUNF:SLCHEVE", {}},
    {"Dunf:BrwHEV", "DUNF:BRWHEV", {}},
    {"Dunf:BrwHEVE", "DUNF:BRWHEVE", {}},
    {"?AutomaticoEvaluacion", "", {}},
    {"Dunf:BrwFTE", "DUNF:BRWFTE", {}},
    {"Pq9:BrwHAB", "PQ9:BRWHAB", {}},
    {"Sent8:BrwIDD_p", "SENT8:BRWIDD_P", {}},
    {"Dunf:BrwHETV", "DUNF:BRWHETV", {}},
    {"Keb:BrwOFIOHAV", "KEB:BRWOFIOHAV", {}},
    {"SeNt8:BrwHABT", "SENT8:BRWHABT", {}},
    {"SeNt8:BrwHEVQ", "SENT8:BRWHEVQ", {}},
    {"?AyudaEvaluacion", "", {}},
    {"Dunf:SlcFTE", "DUNF:SLCFTE", {}},
    {"Dunf:WndRptHEV", "DUNF:WNDRPTHEV", {}},
    {"Dunf:ValorizaHEVE", "DUNF:VALORIZAHEVE", {}},
    {"Dunf:BrwHEPA", "DUNF:BRWHEPA", {""}},
    {"Dunf:CierreHEVE", "DUNF:CIERREHEVE", {}},
    {"Dunf:SlcHEVEc", "DUNF:SLCHEVEC", {}},
    {"Dunf:SlcHEPA", "DUNF:SLCHEPA", {"", "C"}},
    {"Dunf:SlcHEVa", "DUNF:SLCHEVA", {}},
    {"Dunf:SlcHEVc", "DUNF:SLCHEVC", {}},
    {"Dunf:SlcHEVg", "DUNF:SLCHEVG", {}},
    {"Dunf:SlcHETVc", "DUNF:SLCHETVC", {}},
    {"Dunf:SlcHETVv", "DUNF:SLCHETVV", {""}},
    {"Dunf:SlcOFIOHAV", "DUNF:SLCOFIOHAV", {}},
};

// Calls LaunchEntry on a TreeApp of its own, without opening the menu's window. The outcome is
// read from the recorded calls and from the fields that LaunchEntry leaves in app.
class Launcher : public MenuTest {
 protected:
  // Launches an entry directly, on the test's thread, as the tree list's handler does.
  void Launch(const std::string& module, const std::string& procedure, const std::string& caption = "Opcion elegida") {
    // Fills the queue's buffer by hand, as MenuQueue.Get would do from a row; LaunchEntry reads
    // the entry from there.
    app.QPRC.TEXTO = caption;
    app.QPRC.MODULO = module;
    app.QPRC.PROCEDIMIENTO = procedure;
    app.LaunchEntry();
    ASSERT_TRUE(rt::WaitUntilIdle(menu_test::Patience));  // a started thread has been heard of
    // Waits for the started threads to end, so that the calls of the procedures themselves are
    // recorded before a test looks at them.
    for (const rt::ThreadNumber thread : doubles::StartedThreads()) ASSERT_TRUE(rt::WaitForEnd(thread, menu_test::Patience));
  }
  std::vector<doubles::Call> Starts() { return doubles::CallsTo("Start"); }

  TreeApp app;
};

class EvaluationKey : public Launcher, public ::testing::WithParamInterface<KeyCase> {};

// Runs the key in three spellings: as written, in capitals and with blanks after it. All three
// must start the same procedure, so neither case nor trailing blanks matter.
TEST_P(EvaluationKey, StartsItsProcedureWithItsTextsOnAThreadOfItsOwn) {
  const KeyCase& key = GetParam();
  GLO::MODULO.Set("");
  for (const std::string& written : {std::string(key.key), rt::Upper(key.key), std::string(key.key) + "   "}) {
    SCOPED_TRACE(written);
    // Clears the records for each spelling; otherwise the second round would find two starts where
    // one is expected.
    doubles::ClearCalls();
    doubles::ForgetStartedThreads();
    // The caption as the row holds it, blank-padded; the thread keeps it without the blanks.
    Launch("Evaluacion", written, "Opcion " + std::string(key.key) + "   ");
    // Checked before the split below because the evaluation branch sets it even for the keys that
    // start nothing.
    EXPECT_EQ(GLO::MODULO.Get().View(), "QAR");
    const auto starts = Starts();
    if (std::string(key.started).empty()) {
      EXPECT_THAT(starts, IsEmpty());
      EXPECT_EQ(app.ThreadNo, 0);
      continue;
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].label, key.started);
    EXPECT_EQ(starts[0].stackBytes, 25000u);
    EXPECT_THAT(starts[0].arguments, ElementsAreArray(key.texts));
    EXPECT_EQ(starts[0].caption, "Opcion " + std::string(key.key));
    const auto ran = doubles::CallsTo(key.started);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_THAT(ran[0].arguments, ElementsAreArray(key.texts));
    // ThreadNo must be the thread the procedure ran on, since the menu later passes that number to
    // the host.
    EXPECT_EQ(ran[0].runtimeThread, app.ThreadNo);
    EXPECT_NE(app.ThreadNo, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, EvaluationKey, ::testing::ValuesIn(EvaluationKeys),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test's
                           // name, so other characters are left out: "Dunf:SlcHEVE" becomes
                           // "DunfSlcHEVE". The names must also stay different from one another.
                           std::string name;
                           for (const char c : std::string(info.param.key)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

// The help is called on the launching thread, so ThreadNo stays 0. The frame's name is passed
// twice, first with an underscore in place of the colon and then as it was.
TEST_F(Launcher, EvaluationHelpCallsTheFrameHelpDirectly) {
  WOX::APLICACION.Set("RRHH");
  Launch("Evaluacion", "?AYUDAEVALUACION");
  const auto help = doubles::CallsTo("O_TRAERTF");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_THAT(help[0].arguments, ElementsAre("Tulv_Frame", "RRHH        ", "QAR", "Tulv:Frame"));
  EXPECT_EQ(help[0].runtimeThread, rt::ThisThread());
  EXPECT_EQ(app.FrameName.Clipped(), "Tulv_Frame");
  EXPECT_EQ(app.ThreadNo, 0);
}

// A module and procedure pair, the procedure it should start and whether GLO::MODULO should become
// "QAR".
struct ModuleCase {
  const char* module;
  const char* procedure;
  const char* started;  // empty: nothing
  bool setsModule;
};

// Case and trailing blanks in the module do not matter, but a leading blank makes it unknown. A
// known module with an unknown procedure still sets GLO::MODULO, and a procedure of one branch is
// not found under another.
const ModuleCase ModuleCases[] = {
    {"evaluacion   ", "Dunf:SlcHEVE", "DUNF:SLCHEVE", true},
    {" Evaluacion", "Dunf:SlcHEVE", "", false},
    {"Evaluacion", "DUNF:SLCHEV", "", true},
    {"Evaluacion", " Dunf:SlcHEVE", "", true},
    {"Ayuda", "Miz:BrwTHY", "MIZ:BRWTHY", false},
    {"AYUDA", "miz:treeayuda", "MIZ:TREEAYUDA", false},
    {"Ayuda", "AyudasdelSistema", "", false},
    {"Ayuda", "Dunf:SlcHEVE", "", false},
    {"", "Dunf:SlcHEVE", "", false},
};

class ModuleDispatch : public Launcher, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleDispatch, ChoosesTheBranchByTheModuleKey) {
  const ModuleCase& c = GetParam();
  GLO::MODULO.Set("");
  Launch(c.module, c.procedure);
  EXPECT_EQ(GLO::MODULO.Get().View(), c.setsModule ? "QAR" : "");
  const auto starts = Starts();
  if (std::string(c.started).empty()) {
    EXPECT_THAT(starts, IsEmpty());
    EXPECT_EQ(app.ThreadNo, 0);
  } else {
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].label, c.started);
    EXPECT_EQ(starts[0].stackBytes, 25000u);
    EXPECT_EQ(starts[0].caption, "Opcion elegida");
    // The first test finds "Ayuda" and the second the spelling in capitals, which has no
    // lower-case "yuda" in it. Procedures of the help branch receive the menu's name as their one
    // text.
    if (std::string(c.module).find("yuda") != std::string::npos || std::string(c.module) == "AYUDA") {
      EXPECT_THAT(starts[0].arguments, ElementsAre("Tulva:TreeApp"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleDispatch, ::testing::ValuesIn(ModuleCases));

// Row 36 is the last entry of the built tree. Its procedure is called directly with the whole
// queue, so there is no start, ThreadNo stays 0 and the call shows this same thread.
TEST_F(Launcher, HelpGeneratorReceivesTheWholeTreeOnTheMenusThread) {
  app.BuildMenuTree();
  app.MenuQueue.Get(36);
  app.LaunchEntry();
  const auto calls = doubles::CallsTo("MIZ:GENAYUDA");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0].arguments, ElementsAre("Tulva:TreeApp", "Sistema de Evaluacion"));
  ASSERT_TRUE(calls[0].menu);
  EXPECT_EQ(calls[0].menu->size(), 36u);
  EXPECT_EQ(calls[0].runtimeThread, rt::ThisThread());
  EXPECT_EQ(app.ThreadNo, 0);
  EXPECT_THAT(Starts(), IsEmpty());
}

// ---- the administration program

// A stand-in for KoPRE.exe in a program folder of its own: it writes its arguments to a pipe
// that the test reads with a bounded wait.
class Administration : public Launcher {
 protected:
  // Makes the pipe, then a shell script that writes its arguments there one to a line, and points
  // the program folder at it. The previous folder is kept for TearDown.
  void SetUp() override {
    Launcher::SetUp();
    pipe = folder / "argumentos";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto program = folder / "KoPRE.exe";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << pipe.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    previousFolder = rt::ProgramFolder();
    rt::SetProgramFolder(folder.string());
    OpenReader();
  }
  // A fresh reader for each start: the pipe reports the end of the previous writer otherwise.
  void OpenReader() {
    if (reader >= 0) close(reader);
    // Opening with O_NONBLOCK returns at once although no writer exists yet. The reader has to be
    // there before the launch, because the script's own opening of the pipe waits for one.
    reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
  }
  void TearDown() override {
    if (reader >= 0) close(reader);
    // The program folder belongs to the whole process, so it is put back for the tests that
    // follow.
    rt::SetProgramFolder(previousFolder);
    Launcher::TearDown();
  }
  // The arguments the program received, one a line; nothing when it never wrote.
  std::optional<std::string> Received() {
    std::string text;
    for (;;) {
      pollfd wait{reader, POLLIN, 0};
      // Waits up to ten seconds for each piece; a timeout or an error gives no value, which a
      // caller can tell from an empty text.
      if (poll(&wait, 1, 10000) <= 0) return std::nullopt;
      char buffer[512];
      // More than 0 adds to the text. At 0 the writer has gone: the text is complete if there is
      // some, and a hang-up with no text means the program ran without arguments. Other results
      // wait again.
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 && !text.empty()) return text;
      else if (n == 0 && (wait.revents & POLLHUP)) return text;
    }
  }

  // Declared before folder because members are initialised in this order and folder takes its path
  // from scratch.
  testsupport::ScratchFolder scratch{"tulva-kopre"};
  const std::filesystem::path folder = scratch.Path();
  std::filesystem::path pipe;
  std::string previousFolder;
  int reader = -1;
};

// The arguments hold no blanks, so the program receives them as a single one, commas included, and
// the pipe gives one line. The second spelling shows that case does not matter here either.
TEST_F(Administration, StartsKoPREWithTheCommandLineBuiltAtStartUp) {
  app.RunArguments = "JPEREZ,clave,S,EVAL,ACME";
  for (const char* written : {"KOPRE", "kopre"}) {
    Launch("Administracion", written);
    EXPECT_EQ(app.RunCommand.View(), "KoPRE.exe JPEREZ,clave,S,EVAL,ACME");
    EXPECT_EQ(app.ProgramName.Clipped(), "KoPRE.exe");
    EXPECT_EQ(Received(), "JPEREZ,clave,S,EVAL,ACME\n") << written;
    EXPECT_EQ(app.ThreadNo, 0);
    OpenReader();
  }
  EXPECT_TRUE(display->Messages().empty()) << "a start that worked is reported as failed";
}

// "KoPRE.exe " takes 10 characters, so with 255 more the line would have 265. Cut to 254 it keeps
// 254 - 10 = 244 of them, and the program receives just those.
TEST_F(Administration, CutsTheCommandLineTo254Characters) {
  app.RunArguments = std::string(255, 'x');
  Launch("Administracion", "KOPRE");
  EXPECT_EQ(app.RunCommand.View().size(), 254u);
  EXPECT_EQ(app.RunCommand.View(), "KoPRE.exe " + std::string(244, 'x'));
  EXPECT_EQ(Received(), std::string(244, 'x') + "\n");
}

TEST_F(Administration, BlankArgumentsGiveTheProgramNameAndOneBlank) {
  Launch("Administracion", "KOPRE");
  EXPECT_EQ(app.RunCommand.View(), "KoPRE.exe ");
  // The program starts with no arguments; waiting for it also keeps it from outliving the pipe's
  // reader, where it would wait for one for good.
  EXPECT_EQ(Received(), "");
}

// An added ".EXE", a leading blank and another procedure's name all fail to match. RunCommand
// staying empty shows that the command line was not even built.
TEST_F(Administration, OtherProceduresOfTheBranchStartNothing) {
  for (const char* written : {"KOPRE.EXE", " KOPRE", "Tulva:TreeApp"}) {
    Launch("Administracion", written);
    EXPECT_EQ(app.RunCommand.View(), "") << written;
  }
}

TEST_F(Administration, FailedStartIsReportedWithoutTheCommandLine) {
  // With the script gone the start fails, which leads to the log line and the message box.
  std::filesystem::remove(folder / "KoPRE.exe");
  std::vector<std::string> log;
  ErrorClass* errors = TULVA::ModuleErrorManager();
  ASSERT_NE(errors, nullptr);
  errors->SetLog([&](std::string_view line) { log.emplace_back(line); });
  app.RunArguments = "JPEREZ,clave-unica-1234,S,EVAL,ACME";
  // Scripted before the launch, because the box appears while Launch is still running and needs
  // its answer then.
  display->ScriptAnswer(rt::Button::Ok);
  Launch("Administracion", "KOPRE");
  // The log function refers to this test's own vector, while the error manager belongs to the
  // module; it must be taken out before the vector goes.
  errors->SetLog(nullptr);
  ASSERT_EQ(log.size(), 1u);
  // The program, then why it could not start: it is not there.
  EXPECT_THAT(log[0],
              ::testing::HasSubstr("No se pudo iniciar el programa de administracion KoPRE.exe: no se encuentra el programa"));
  const auto boxes = display->Messages();
  ASSERT_EQ(boxes.size(), 1u);
  // The arguments must appear in neither the log nor the box, in its text or its caption.
  for (const std::string& text : {log[0], boxes[0].text, boxes[0].caption}) {
    EXPECT_EQ(text.find("clave-unica-1234"), std::string::npos) << text;
    EXPECT_EQ(text.find("JPEREZ,"), std::string::npos) << text;
  }
}

TEST_F(Launcher, SalirPostsTheCloseEventToTheMenusOwnThread) {
  // Empties this thread's pending events first, so that the one found afterwards can only come
  // from the launch.
  rt::TakePending();
  // The module alone decides here: "salir " matches in spite of its case and blank, and the
  // procedure's name plays no part.
  Launch("salir ", "Cualquiera");
  const auto pending = rt::TakePending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].code, rt::Event::CloseWindow);
  EXPECT_EQ(pending[0].field, 0);
  EXPECT_EQ(app.ThreadNo, 0);
  EXPECT_THAT(Starts(), IsEmpty());
}

// ---- the hide-and-notify step, through the window

using LaunchFromTree = MenuTest;

// With the setting at "1", a launch that starts a thread hides the menu and sends the host one
// notification carrying that thread's number.
TEST_F(LaunchFromTree, HideTreeOneHidesTheMenuAfterAStartAndNotifiesThreadOne) {
  WOX::OCULTAARBOL.Set("1");
  OpenMenu();
  Press(Field::Button7);
  Notifications();
  Choose(11);  // "Planes de Accion": Dunf:SlcHEPA
  const auto starts = doubles::CallsTo("Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].label, "DUNF:SLCHEPA");
  EXPECT_THAT(starts[0].arguments, ElementsAre("", "C"));
  EXPECT_TRUE(Shot()->hidden);
  const auto ran = doubles::CallsTo("DUNF:SLCHEPA");
  ASSERT_EQ(ran.size(), 1u);
  const auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, 2);
  EXPECT_EQ(notes[0].parameter, ran[0].runtimeThread);
  EXPECT_EQ(Control(Field::List1).selectedRow, 11);
  // TakeAccepted changes this setting after LaunchEntry returns, so 10 shows that the handler ran
  // past the launch.
  EXPECT_EQ(Shot()->settings.at(TULVA::treeapp::Setting::WindowLaunch), 10);

  // Shown again by the host; then entries that start no thread leave it shown and silent.
  rt::Post(99999, 0, menuThread);
  Settle();
  EXPECT_FALSE(Shot()->hidden);
  // The notifications were emptied above, so the check after the loop covers all four rows
  // together.
  for (const long row : {36L, 32L, 3L, 12L}) {  // help generator, evaluation help, a heading, Dunf:SlcHEV
    Choose(row);
    EXPECT_FALSE(Shot()->hidden) << row;
  }
  EXPECT_TRUE(Notifications().empty());
}

// None of these values is "1". The empty one reaches HideTree as a blank, through FirstOrBlank.
TEST_F(LaunchFromTree, HideTreeBlankOrZeroNeverHides) {
  for (const char* setting : {"", "0", "2"}) {
    // Set before the menu opens, because Init copies it into HideTree; this is why each value
    // needs a menu of its own.
    WOX::OCULTAARBOL.Set(setting);
    OpenMenu();
    Press(Field::Button7);
    Notifications();
    Choose(5);  // "Evaluacion": Dunf:SlcHEVE
    EXPECT_FALSE(Shot()->hidden) << setting;
    EXPECT_TRUE(Notifications().empty()) << setting;
    CloseMenu();
  }
}

}  // namespace
