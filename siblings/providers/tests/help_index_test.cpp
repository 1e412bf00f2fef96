// MIZ::GENAYUDA: the help index it writes, where it writes it, and what it tells the user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/error_class.h"
#include "classlib/ini_class.h"
#include "suite/lifecycle.h"
#include "suite/providers.h"
#include "testsupport/files.h"
#include "testsupport/headless.h"
#include "testsupport/scratch.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

const std::string Title = "Ayuda de Evaluacion";
const std::string Procedure = "TULVA:MENU";

MenuEntry Entry(std::string_view order, int level, std::string_view caption, std::string_view procedure) {
  MenuEntry entry;
  entry.ORDEN = order;
  entry.LEVEL = level;
  entry.TEXTO = caption;
  entry.PROCEDIMIENTO = procedure;
  return entry;
}

using testsupport::ReadFile;

// An environment variable set for one test and put back after it.
class ScopedEnv {
 public:
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  // The name is kept as a bare pointer, so it has to outlive this object; the fixture passes
  // literals.
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again instead of being left empty, since code can tell
    // the two apart.
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // May be called several times in one test: the value saved by the constructor is not touched, so
  // the destructor still restores the original.
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Shared ground for the tests below, as a template so that plain and parameterised tests get the
// same setup. It gives each test a scratch folder, redirected user folders, a log kept in memory
// and a menu of three rows. A test hands managers to MIZ::INIT, queues an answer for the message
// box, calls Generate and then checks the file, the box and the log.
template <class Base = testing::Test>
class HelpIndexFixture : public testsupport::WithHeadlessDisplay<Base> {
 protected:
  void SetUp() override {
    fs::create_directories(root / "config");
    fs::create_directories(root / "otra");
    // Reports land in a vector, so a test can count them and search their text.
    errors.SetLog([this](std::string_view line) { logged.emplace_back(line); });
    // The default place must never be the real user's folder.
    xdg.Set((root / "datos").string());
    // The two folders differ, so a test can tell from the path which variable was used.
    home.Set((root / "casa").string());

    menu.Buffer() = Entry("1", 1, "Evaluaciones", "");
    menu.Add();
    menu.Buffer() = Entry("2", 2, "Seleccion de evaluaciones", "DUNF:SLCHEVE");
    menu.Add();
    // The negative level checks that the sign reaches the file.
    menu.Buffer() = Entry("10", -2, "Habilidades", "PQ9:BRWHAB");
    menu.Add();
    // Row 2 is loaded and its buffer changed without being stored. An index built from the buffer,
    // or one that moved the queue's position, would then show up in the checks.
    menu.Get(2);
    menu.Buffer().TEXTO = "cambiado sin guardar";
  }
  void TearDown() override {
    // The module keeps the raw pointer it got from INIT, so it must forget it before the settings
    // object is destroyed.
    MIZ::KILL();
    settings.reset();
  }

  // A settings file in root/config with these lines, handed to MIZ::INIT.
  INIClass* InitWithSettings(const std::string& lines, ErrorClass* errorManager) {
    const fs::path file = root / "config" / "evaluacion.ini";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before INIClass is given its name.
    std::ofstream(file) << lines;
    settings = std::make_unique<INIClass>(file.string());
    // INIT follows at once because a second call in the same test destroys the previous settings
    // object, to which the module still points.
    MIZ::INIT(errorManager, settings.get());
    return settings.get();
  }

  void Generate() { MIZ::GENAYUDA(Procedure, Title, menu); }

  // Holds while XDG_DATA_HOME keeps the value from SetUp; tests that change it spell out their own
  // path.
  fs::path DefaultIndex() const { return root / "datos" / "evaluacion" / "indice-ayuda.txt"; }

  testsupport::ScratchFolder scratch{"genayuda"};
  // Initialised from scratch, so it must stay declared after it.
  const fs::path root = scratch.Path();
  // Both variables are saved while the fixture is constructed, before SetUp changes them, and
  // restored when it is destroyed, after TearDown.
  ScopedEnv xdg{"XDG_DATA_HOME"};
  ScopedEnv home{"HOME"};
  ErrorClass errors;
  std::vector<std::string> logged;
  std::unique_ptr<INIClass> settings;
  rt::Queue<MenuEntry> menu;
};

using HelpIndexTest = HelpIndexFixture<>;

TEST_F(HelpIndexTest, WritesOneLinePerEntryInQueueOrderAndLeavesTheQueueAsItWas) {
  InitWithSettings("[Ayuda]\nIndice=indice.txt\n", &errors);
  // The answer has to be queued before Generate, because the message box asks for it during that
  // call.
  display->ScriptAnswer(rt::Button::Ok);

  Generate();

  const fs::path index = root / "config" / "indice.txt";
  // The first entry has no procedure, so its line ends in a tab and keeps four columns. Row 2
  // shows the stored caption, not the changed buffer.
  EXPECT_EQ(ReadFile(index),
            "Ayuda de Evaluacion\tTULVA:MENU\n"
            "1\t1\tEvaluaciones\t\n"
            "2\t2\tSeleccion de evaluaciones\tDUNF:SLCHEVE\n"
            "10\t-2\tHabilidades\tPQ9:BRWHAB\n");
  EXPECT_EQ(menu.Pointer(), 2);
  EXPECT_EQ(menu.Buffer().TEXTO.Clipped(), "cambiado sin guardar");
  EXPECT_EQ(menu.Records(), 3);

  const auto messages = display->Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].icon, rt::Icon::Information);
  EXPECT_EQ(messages[0].caption, Title);
  EXPECT_THAT(messages[0].text, HasSubstr(index.string()));
  EXPECT_THAT(logged, IsEmpty());
}

TEST_F(HelpIndexTest, ReplacesAnOldIndexAndLeavesNoTemporaryFile) {
  const fs::path index = root / "config" / "indice.txt";
  std::ofstream(index) << "indice viejo, mas largo que el nuevo indice por muchas lineas\n\n\n\n\n\n\n\n\n\n\n\n";
  InitWithSettings("[Ayuda]\nIndice=indice.txt\n", &errors);
  display->ScriptAnswer(rt::Button::Ok);

  Generate();

  EXPECT_THAT(ReadFile(index), testing::StartsWith("Ayuda de Evaluacion\tTULVA:MENU\n1\t1\t"));
  // Listing the whole folder catches a leftover under any name, without knowing how temporary
  // files are called.
  std::vector<std::string> names;
  for (const auto& file : fs::directory_iterator(root / "config")) names.push_back(file.path().filename().string());
  EXPECT_THAT(names, testing::UnorderedElementsAre("evaluacion.ini", "indice.txt"));
}

// Kills twenty child processes while they rewrite the index, and checks after each kill that the
// file is still one whole index. A last run in this process then has to clear what they left
// behind.
TEST_F(HelpIndexTest, SurvivesWritersKilledDuringTheWriteAndTheNextOneClearsTheirLeftovers) {
  const fs::path index = root / "config" / "indice.txt";
  const std::string old = "indice viejo\n";
  std::ofstream(index) << old;
  for (int i = 0; i < 200; ++i) {  // an index long enough that a kill finds its writer at work
    menu.Buffer() = Entry(std::to_string(100 + i), 2, "Entrada " + std::to_string(i), "DUNF:SLCHEVE");
    menu.Add();
  }
  InitWithSettings("[Ayuda]\nIndice=indice.txt\n", &errors);
  std::string whole;  // the index as one whole write gives it
  pid_t lastWriter = 0;
  // The counter hides the kill function inside the loop, which is why the call below is written
  // with its global scope.
  for (int kill = 0; kill < 20; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // Writes the index again and again, without a display to tell, until it is killed.
      rt::SetDisplay(nullptr);
      ::close(ready[0]);
      // The first index is finished before the parent is told, so the kill falls in or between
      // later rewrites and a complete new index is already in place.
      Generate();
      // Leaves at once with _exit, so the child runs neither the destructors nor the exit handlers
      // it copied from the test process. The scratch folder still belongs to the parent.
      if (::write(ready[1], "1", 1) != 1) ::_exit(1);
      for (;;) Generate();
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    // The limit of 10000 ms keeps a stuck writer from hanging the test run.
    ASSERT_EQ(::poll(&wait, 1, 10000), 1) << "the writer did not finish its first index within 10 s";
    ::kill(writer, SIGKILL);
    // Waiting makes sure the writer is gone before the file is read, and leaves no zombie process.
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    lastWriter = writer;
    ::close(ready[0]);
    const std::string now = ReadFile(index);
    // The first round sets the reference. Later rounds must match it byte for byte, as each child
    // inherits the same menu.
    if (whole.empty()) whole = now;
    ASSERT_EQ(now, whole) << "kill " << kill << " left a partial index";
  }
  EXPECT_NE(whole, old);
  // The added entries run from i = 0 to 199 and their order is 100 + i, so the last line starts
  // with 299. This shows that the reference itself is not cut short.
  EXPECT_THAT(whole, testing::EndsWith("299\t2\tEntrada 199\tDUNF:SLCHEVE\n"));

  // Whatever the kills left, and one the last writer surely left.
  std::ofstream(root / "config" / ("indice.txt.tmp-" + std::to_string(lastWriter) + "-ab")) << "a medias";
  // The children had no display to ask, so this is the first run that needs an answer.
  display->ScriptAnswer(rt::Button::Ok);
  Generate();
  EXPECT_EQ(ReadFile(index), whole);
  std::vector<std::string> names;
  for (const auto& file : fs::directory_iterator(root / "config")) names.push_back(file.path().filename().string());
  // Both the planted file and anything the kills left must be gone.
  EXPECT_THAT(names, testing::UnorderedElementsAre("evaluacion.ini", "indice.txt"));
}

TEST_F(HelpIndexTest, TabsAndLineBreaksInAnEntryDoNotBreakItsLine) {
  // Drops the fixture's three rows, so the expected text is one header and one entry.
  menu.Free();
  menu.Buffer() = Entry("1", 1, "Uno\tdos\r\ntres", "DUNF:BRWHEV");
  menu.Add();
  // No error manager is given: a successful run has nothing to report and must work without one.
  InitWithSettings("[Ayuda]\nIndice=indice.txt\n", nullptr);
  display->ScriptAnswer(rt::Button::Ok);

  Generate();

  // The tab becomes one space and "\r\n" becomes two, hence the double space before "tres".
  EXPECT_EQ(ReadFile(root / "config" / "indice.txt"), "Ayuda de Evaluacion\tTULVA:MENU\n1\t1\tUno dos  tres\tDUNF:BRWHEV\n");
}

// Where the index goes. "{root}" stands for the test's folder; HOME is always root/casa.
struct PlaceCase {
  std::string label;
  std::optional<std::string> settings;  // nullopt: MIZ::INIT gets no settings manager
  std::optional<std::string> xdg;       // XDG_DATA_HOME; nullopt: unset
  std::string expected;  // relative to the test's folder
};

// GoogleTest finds this overload by argument lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const PlaceCase& place, std::ostream* out) { *out << place.label; }

class HelpIndexPlaceTest : public HelpIndexFixture<testing::TestWithParam<PlaceCase>> {};

// The table of cases is built before any scratch folder exists, so its paths carry a marker that
// is filled in when the test runs.
std::string Substitute(std::string text, const fs::path& root) {
  const std::string marker = "{root}";
  // Each search starts again from the beginning, so this ends only because the folder put in does
  // not contain the marker itself.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) text.replace(at, marker.size(), root.string());
  return text;
}

TEST_P(HelpIndexPlaceTest, GoesWhereTheSettingsOrTheUserDataFolderSay) {
  const auto& place = GetParam();
  // Replaces the value from SetUp; an empty optional removes the variable, which differs from
  // setting it to "".
  xdg.Set(place.xdg ? std::optional(Substitute(*place.xdg, root)) : std::nullopt);
  if (place.settings) {
    InitWithSettings(Substitute(*place.settings, root), &errors);
  } else {
    MIZ::INIT(&errors, nullptr);
  }
  display->ScriptAnswer(rt::Button::Ok);

  Generate();

  const fs::path expected = root / place.expected;
  EXPECT_THAT(ReadFile(expected), testing::StartsWith("Ayuda de Evaluacion\tTULVA:MENU\n"));
  const auto messages = display->Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].icon, rt::Icon::Information);
  // The message must name the normalised path: for "../otra/indice.txt" the text holds
  // root/otra/indice.txt, without "config/..".
  EXPECT_THAT(messages[0].text, HasSubstr(expected.string()));
}

// The cases follow the order of the search: a path from the settings, then XDG_DATA_HOME, then
// HOME. "no_key" has an Indice under another section, which must not be taken. The relative
// XDG_DATA_HOME, "datos", is passed over and the index lands under root/casa.
INSTANTIATE_TEST_SUITE_P(
    Places, HelpIndexPlaceTest,
    testing::Values(
        PlaceCase{"relative_to_settings_folder", "[Ayuda]\nIndice=indice.txt\n", "{root}/datos", "config/indice.txt"},
        PlaceCase{"relative_going_up", "[Ayuda]\nIndice=../otra/indice.txt\n", "{root}/datos", "otra/indice.txt"},
        PlaceCase{"absolute", "[Ayuda]\nIndice={root}/otra/i.txt\n", "{root}/datos", "otra/i.txt"},
        PlaceCase{"no_key", "[Ayuda]\nOtra=x\n[Otra]\nIndice=otra.txt\n", "{root}/datos", "datos/evaluacion/indice-ayuda.txt"},
        PlaceCase{"empty_value", "[Ayuda]\nIndice=\n", "{root}/datos", "datos/evaluacion/indice-ayuda.txt"},
        PlaceCase{"no_settings_manager", std::nullopt, "{root}/datos", "datos/evaluacion/indice-ayuda.txt"},
        PlaceCase{"no_xdg_data_home", std::nullopt, std::nullopt, "casa/.local/share/evaluacion/indice-ayuda.txt"},
        PlaceCase{"relative_xdg_data_home_is_ignored", std::nullopt, "datos", "casa/.local/share/evaluacion/indice-ayuda.txt"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.label; });

TEST_F(HelpIndexTest, TheUserDataFoldersItCreatesAreForTheUserAlone) {
  xdg.Set(std::nullopt);
  fs::create_directories(root / "casa" / ".local");
  // The mode is set explicitly because the one create_directories gives depends on the umask.
  fs::permissions(root / "casa" / ".local", fs::perms(0755));
  MIZ::INIT(&errors, nullptr);
  display->ScriptAnswer(rt::Button::Ok);

  Generate();

  ASSERT_TRUE(fs::exists(root / "casa/.local/share/evaluacion/indice-ayuda.txt"));
  EXPECT_EQ(fs::status(root / "casa/.local").permissions(), fs::perms(0755));  // it was there
  // owner_all is 0700, the mode given to folders that were missing; .local above keeps its 0755.
  EXPECT_EQ(fs::status(root / "casa/.local/share").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(root / "casa/.local/share/evaluacion").permissions(), fs::perms::owner_all);
}

// What cannot be written is told to the user and reported, never thrown at the menu.
struct FailureCase {
  std::string label;
  std::string settings;
  std::string named;  // the path the message names, relative to the test's folder
  std::string why;    // the reason it gives, in the user's words
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.label; }

class HelpIndexFailureTest : public HelpIndexFixture<testing::TestWithParam<FailureCase>> {};

TEST_P(HelpIndexFailureTest, ShowsAHandMessageAndReportsIt) {
  const auto& failure = GetParam();
  InitWithSettings(failure.settings, &errors);
  display->ScriptAnswer(rt::Button::Ok);

  EXPECT_NO_THROW(Generate());

  const std::string named = (root / failure.named).string();
  const auto messages = display->Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].icon, rt::Icon::Hand);
  EXPECT_EQ(messages[0].caption, Title);
  EXPECT_THAT(messages[0].text, HasSubstr(named));
  EXPECT_THAT(messages[0].text, HasSubstr("(" + failure.why + ")"));
  // The same failure must reach the log exactly once, with the path and the reason the user saw.
  ASSERT_THAT(logged, SizeIs(1));
  EXPECT_THAT(logged[0], HasSubstr(named));
  EXPECT_THAT(logged[0], HasSubstr("(" + failure.why + ")"));
  // A folder named in the settings must not be created on the way to failing.
  EXPECT_FALSE(fs::exists(root / "falta"));
}

// The first case climbs from root/config to a folder that does not exist; the second names an
// existing folder as the file to write. Their reasons are the texts FileErrorReason gives for
// ENOENT and EISDIR.
INSTANTIATE_TEST_SUITE_P(
    Failures, HelpIndexFailureTest,
    testing::Values(FailureCase{"folder_missing", "[Ayuda]\nIndice=../falta/indice.txt\n", "falta/indice.txt",
                                "la carpeta no existe"},
                    FailureCase{"target_is_a_folder", "[Ayuda]\nIndice=../otra\n", "otra", "es una carpeta"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

TEST_F(HelpIndexTest, AnUncreatableUserDataFolderIsAFailureToo) {
  std::ofstream(root / "archivo") << "no es una carpeta\n";
  // The data folder is an existing plain file. Creating it gives EEXIST, which is let through, and
  // creating "evaluacion" inside it then gives ENOTDIR, the reason expected below.
  xdg.Set((root / "archivo").string());
  MIZ::INIT(&errors, nullptr);
  display->ScriptAnswer(rt::Button::Ok);

  EXPECT_NO_THROW(Generate());

  const auto messages = display->Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].icon, rt::Icon::Hand);
  EXPECT_THAT(messages[0].text, HasSubstr((root / "archivo" / "evaluacion").string()));
  EXPECT_THAT(messages[0].text, HasSubstr("(una parte de la ruta no es una carpeta)"));
  EXPECT_THAT(logged, SizeIs(1));
}

TEST_F(HelpIndexTest, AFailureWithNoErrorManagerIsStillShown) {
  // With a null error manager the report is skipped, and the message box is the one place left
  // that tells of the failure.
  InitWithSettings("[Ayuda]\nIndice=../falta/indice.txt\n", nullptr);
  display->ScriptAnswer(rt::Button::Ok);

  EXPECT_NO_THROW(Generate());

  const auto messages = display->Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].icon, rt::Icon::Hand);
}

// With nobody to answer the box, the index is written all the same and nothing is thrown.
TEST_F(HelpIndexTest, NoAnswerIsNotThrownAtTheMenu) {
  InitWithSettings("[Ayuda]\nIndice=indice.txt\n", &errors);

  EXPECT_NO_THROW(Generate());
  // A display is installed but no answer was queued, so the box counts as unanswered.
  EXPECT_THAT(display->Unanswered(), SizeIs(1));

  rt::SetDisplay(nullptr);
  // Removing the first index proves that the run without a display wrote it again.
  fs::remove(root / "config" / "indice.txt");
  EXPECT_NO_THROW(Generate());
  EXPECT_TRUE(fs::exists(root / "config" / "indice.txt"));

  InitWithSettings("[Ayuda]\nIndice=../falta/indice.txt\n", &errors);
  EXPECT_NO_THROW(Generate());
  // The two earlier runs succeeded and logged nothing, so the single line comes from the failure,
  // reported although no box could be shown.
  EXPECT_THAT(logged, SizeIs(1));
}

TEST_F(HelpIndexTest, KillForgetsTheSettingsAndInitMayComeAgain) {
  InitWithSettings("[Ayuda]\nIndice=primero.txt\n", &errors);
  MIZ::KILL();
  // One answer for each of the two Generate calls below.
  for (int i = 0; i < 2; ++i) display->ScriptAnswer(rt::Button::Ok);

  Generate();
  // After KILL the settings pointer is null, so the index goes to the default place even though
  // the settings file is still on disk.
  EXPECT_TRUE(fs::exists(DefaultIndex()));
  EXPECT_FALSE(fs::exists(root / "config" / "primero.txt"));

  InitWithSettings("[Ayuda]\nIndice=segundo.txt\n", &errors);
  Generate();
  EXPECT_TRUE(fs::exists(root / "config" / "segundo.txt"));
}

}  // namespace
