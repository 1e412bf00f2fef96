// Orders, sources and places: the questions of the start-up and of Alt+F12 as whole sequences with
// the process-wide values at each call, the session value of event 1024 probed at its neighbours,
// the tree list's size across resizes and finds with the pictures a find publishes in order, and
// the help generator working on the menu's own tree queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "menu_fixture.h"

namespace {

using menu_test::MenuTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace Field = TULVA::treeapp::Field;

// A call as "WHAT(argument|argument) PROCESO=<WOX:PROCESO> MODULO=<GLO:MODULO>", the values as they
// stood when the call was made.
std::vector<std::string> Trace(const std::vector<std::string>& kinds) {
  std::vector<std::string> trace;
  for (const auto& call : doubles::Calls()) {
    bool wanted = false;
    for (const auto& kind : kinds) wanted = wanted || call.what == kind;
    if (!wanted) continue;
    std::string line = call.what + "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) line += (i ? "|" : "") + call.arguments[i];
    trace.push_back(line + ") PROCESO=" + call.proceso + " MODULO=" + call.modulo);
  }
  return trace;
}

using Sequences = MenuTest;

// The start-up names the process before its first question, asks with the service's user and
// application, reads the control rules with the service's group, and asks about the controls in
// their fixed order; the suite's own user and group (JPEREZ, EVAL) never reach the service.
TEST_F(Sequences, StartUpNamesTheProcessThenAsksTheServiceWithItsOwnIdentity) {
  WOX::PROCESO.Set("Dunf:SlcFTE");
  GLO::MODULO.Set("PRV");
  doubles::AnswerLeerspr("1");
  OpenMenu();
  const std::string after = " PROCESO=Tulva:TreeApp MODULO=PRV";
  EXPECT_THAT(Trace({"O_VERIFI", "LEERSPR", "LEERSCC", "O_TRAERTF", "WOX045"}),
              ElementsAre("O_VERIFI(wox.jperez|RRHH        |Tulva:TreeApp)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |KOPRE)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |KOPRE)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |KOPRE)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |AYUDASDELSISTEMA)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |MIZ:BRWTHY)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |MIZ:TREEAYUDA)" + after,
                          "O_VERIFI(wox.jperez|RRHH        |MIZ:GENAYUDA)" + after,
                          "LEERSPR(RRHH        |Tulva:TreeApp)" + after,
                          "LEERSCC(RRHH        |Tulva:TreeApp|?Button1|SEGU)" + after,
                          "LEERSCC(RRHH        |Tulva:TreeApp|?loc:find|SEGU)" + after,
                          "LEERSCC(RRHH        |Tulva:TreeApp|?Button7|SEGU)" + after,
                          "LEERSCC(RRHH        |Tulva:TreeApp|?Button4|SEGU)" + after,
                          "LEERSCC(RRHH        |Tulva:TreeApp|?Button8|SEGU)" + after));
  // The process saved before it was renamed still opens the tree at its entry.
  EXPECT_EQ(Control(Field::List1).selectedRow, 19);
}

// A refused user: the process is named before the one question, and nothing follows it.
TEST_F(Sequences, RefusedStartUpHasNamedTheProcessBeforeItsOnlyQuestion) {
  WOX::PROCESO.Set("Otro:Proceso");
  doubles::AnswerVerifi("Tulva:TreeApp", 0);
  OpenMenu();
  ASSERT_TRUE(rt::WaitForEnd(menuThread, menu_test::Patience)) << "the refused menu did not end";
  menuThread = 0;
  EXPECT_THAT(Trace({"O_VERIFI", "LEERSPR", "LEERSCC"}),
              ElementsAre("O_VERIFI(wox.jperez|RRHH        |Tulva:TreeApp) PROCESO=Tulva:TreeApp MODULO="));
}

struct DefinitionOrder {
  const char* name;
  rt::Buttons answer;
  std::uint8_t allowed;
  std::vector<std::string> expected;  // the calls, each with the process as it stood
  const char* processAfter;
};

const DefinitionOrder DefinitionOrders[] = {
    {"SiPermitido", rt::Button::Yes, 1,
     {"O_VERIFI(wox.jperez|RRHH        |WOX045) PROCESO=Tulva:TreeApp MODULO=",
      "WOX045(?Button1|?loc:find|?Button7|?Button4|?Button8|campos=0) PROCESO=Tulva:TreeApp MODULO="},
     "Tulva:TreeApp"},
    {"SiRechazado", rt::Button::Yes, 0,
     {"O_VERIFI(wox.jperez|RRHH        |WOX045) PROCESO=Tulva:TreeApp MODULO="},
     "Tulva:TreeApp"},
    {"Cancelar", rt::Button::Cancel, 1, {}, "Dunf:BrwHEV"},
};

class DefinitionSequence : public MenuTest, public ::testing::WithParamInterface<DefinitionOrder> {};

// Alt+F12 names the process (changed meanwhile by another procedure) before it asks about the
// definition, and asks with the service's user.
TEST_P(DefinitionSequence, AltF12NamesTheProcessBeforeItAsks) {
  const DefinitionOrder& c = GetParam();
  doubles::AnswerVerifi("WOX045", c.allowed);
  OpenMenu();
  WOX::PROCESO.Set("Dunf:BrwHEV");
  doubles::ClearCalls();
  display->ScriptAnswer(c.answer);
  Key(rt::Key::AltF12);
  EXPECT_EQ(Trace({"O_VERIFI", "WOX045", "O_TRAERTF"}), c.expected);
  EXPECT_EQ(WOX::PROCESO.Get().Clipped(), c.processAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, DefinitionSequence, ::testing::ValuesIn(DefinitionOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// The evaluation help sets the module code before it calls the frame help; the menu's own help
// (Alt+F11) leaves the module code alone.
TEST_F(Sequences, EvaluationHelpSetsTheModuleCodeBeforeTheFrameHelp) {
  GLO::MODULO.Set("PRV");
  OpenMenu();
  doubles::ClearCalls();
  Key(rt::Key::AltF11);
  Choose(32);  // "Ayuda" of the evaluation branch: ?AyudaEvaluacion
  EXPECT_THAT(Trace({"O_TRAERTF", "O_VERIFI"}),
              ElementsAre("O_TRAERTF(Tulva_TreeApp|RRHH        |tulva|Tulva:TreeApp) PROCESO=Tulva:TreeApp MODULO=PRV",
                          "O_TRAERTF(Tulv_Frame|RRHH        |QAR|Tulv:Frame) PROCESO=Tulva:TreeApp MODULO=QAR"));
}

// ---- event 1024: the LONG that starts 317 bytes into GLO:QVARIA

struct SessionProbe {
  const char* name;
  std::vector<std::pair<std::size_t, unsigned char>> bytes;  // every other byte is 0
  bool acted;
};

// Each case gives a different answer to a read one byte early or late, or of fewer bytes.
const SessionProbe SessionProbes[] = {
    {"Cero", {}, false},
    {"SoloElPrimerByte", {{317, 0x01}}, true},
    {"SoloElUltimoByte", {{320, 0x01}}, true},
    {"SoloElByteAnterior", {{316, 0xFF}}, false},
    {"SoloElByteSiguiente", {{321, 0xFF}}, false},
    {"AmbosVecinos", {{316, 0x7F}, {321, 0x7F}}, false},
    {"Negativo", {{317, 0xFF}, {318, 0xFF}, {319, 0xFF}, {320, 0xFF}}, true},
};

class HostRequest : public MenuTest, public ::testing::WithParamInterface<SessionProbe> {};

TEST_P(HostRequest, ActsOnlyOnTheValueAtItsOwnPlace) {
  SessionVariables session;
  for (const auto& [offset, value] : GetParam().bytes) session.bytes[offset] = value;
  GLO::QVARIA.Set(session);
  OpenMenu();
  rt::Post(1024, 0, menuThread);
  Settle();
  const auto& settings = Shot()->settings;
  const auto setting = settings.find(TULVA::treeapp::Setting::WindowHost);
  EXPECT_EQ(setting != settings.end() && setting->second == 1, GetParam().acted);
  EXPECT_FALSE(Shot()->hidden);
}

INSTANTIATE_TEST_SUITE_P(Offsets, HostRequest, ::testing::ValuesIn(SessionProbes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the tree list's geometry across resizes and finds

// A display in front of the headless one that keeps, for every picture of the menu window, the
// tree list's height and highlighted row.
class RecordingDisplay : public rt::Display {
 public:
  struct Picture {
    int height;
    long selected;
    bool operator==(const Picture&) const = default;
  };
  explicit RecordingDisplay(std::shared_ptr<rt::HeadlessDisplay> screen) : screen_(std::move(screen)) {}
  void Show(std::shared_ptr<const rt::WindowSnapshot> snapshot) override {
    if (snapshot && snapshot->name == "Tulva001") {
      if (const auto* list = snapshot->Control(Field::List1)) {
        std::lock_guard lock(mutex_);
        pictures_.push_back({list->layout.at.height, list->selectedRow});
      }
    }
    screen_->Show(std::move(snapshot));
  }
  void Closed(rt::WindowId window) override { screen_->Closed(window); }
  rt::Buttons Ask(const rt::MessageRequest& request) override { return screen_->Ask(request); }
  void ReleaseWaiting() override { screen_->ReleaseWaiting(); }

  // The pictures since the last call, each run of equal ones counted once.
  std::vector<Picture> Take() {
    std::lock_guard lock(mutex_);
    std::vector<Picture> distinct;
    for (const auto& picture : pictures_) {
      if (distinct.empty() || !(distinct.back() == picture)) distinct.push_back(picture);
    }
    pictures_.clear();
    return distinct;
  }

 private:
  std::shared_ptr<rt::HeadlessDisplay> screen_;
  std::mutex mutex_;
  std::vector<Picture> pictures_;
};

void PrintTo(const RecordingDisplay::Picture& picture, std::ostream* out) {
  *out << "{alto " << picture.height << ", fila " << picture.selected << "}";
}

class Geometry : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    recording = std::make_shared<RecordingDisplay>(display);
    rt::SetDisplay(recording);
  }
  std::shared_ptr<RecordingDisplay> recording;
};

using Picture = RecordingDisplay::Picture;

// The find's one-row scroll happens inside one turn of the menu's loop: what the display gets is
// the list grown back with row 4 highlighted, never the one-row list the person would not see.
TEST_F(Geometry, AFindPublishesTheFullListWithTheFindHighlighted) {
  OpenMenu();
  recording->Take();
  Type(Field::loc_find, "accion");  // "Transacciones", row 4
  const auto pictures = recording->Take();
  ASSERT_FALSE(pictures.empty());
  // Whatever the typing itself showed, the find shows row 4 in the full list, and nothing after.
  std::vector<Picture> fromFind(pictures.begin() + (pictures.front() == Picture{300, 0} ? 1 : 0), pictures.end());
  EXPECT_THAT(fromFind, ElementsAre(Picture{300, 4}));
  EXPECT_EQ(Control(Field::loc_find).value, "Transacciones");
}

TEST_F(Geometry, ResizeFindResizeFindKeepTheListInStepWithTheWindow) {
  OpenMenu();
  struct Step {
    const char* what;
    int width, height;  // a resize to this size, or a find when 0
    const char* find;
    rt::Rect list;      // ?List1 afterwards
    long selected;
  };
  // After a resize: width - 9 and height - 89; after a find: the window's height - 61 - 1, the
  // width as it stood.
  const Step steps[] = {
      {"crecer", 242, 382, nullptr, {4, 61, 233, 293}, 0},
      {"buscar", 0, 0, "accion", {4, 61, 233, 320}, 4},
      {"achicar", 232, 372, nullptr, {4, 61, 223, 283}, 4},
      {"buscar otra vez", 0, 0, "Plan de", {4, 61, 223, 310}, 7},
      {"volver al tamano inicial", 222, 362, nullptr, {4, 61, 213, 273}, 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.find != nullptr) {
      Type(Field::loc_find, step.find);
    } else {
      display->Resize(window, step.width, step.height);
      Settle();
    }
    EXPECT_EQ(Control(Field::List1).layout.at, step.list);
    EXPECT_EQ(Control(Field::List1).selectedRow, step.selected);
    EXPECT_EQ(Control(Field::List2).layout.at, (rt::Rect{24, 18, 173, 10}));
  }
}

// ---- the help generator works on the menu's own tree queue

TEST_F(Sequences, WhatTheHelpGeneratorDoesToTheTreeTheMenuShowsAfterwards) {
  doubles::OnGenAyuda([](rt::Queue<MenuEntry>& menu) {
    menu.Get(35);
    menu.Buffer().TEXTO = "Buscar Ayuda generada";
    menu.Put();
    menu.Buffer() = menu.At(36);
    menu.Buffer().TEXTO = "Ayuda generada";
    menu.Add();
  });
  OpenMenu();
  Press(Field::Button7);
  Choose(36);  // "Generar Ayuda sobre...": Miz:GenAyuda
  ASSERT_EQ(doubles::CallsTo("MIZ:GENAYUDA").size(), 1u);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 37u);
  EXPECT_EQ(texts[34], "Buscar Ayuda generada");
  EXPECT_EQ(texts[35], "Generar Ayuda sobre...");
  EXPECT_EQ(texts[36], "Ayuda generada");
  // The flat list shows the same queue.
  ASSERT_EQ(Control(Field::List2).rows.size(), 37u);
  EXPECT_EQ(Control(Field::List2).rows[36].text, "Ayuda generada");
}

// What the generator changed in the very row the menu had read stays changed through the tree
// operations that follow: they read each row before they write it back.
TEST_F(Sequences, TheGeneratorsChangeToTheChosenRowSurvivesTheTreeOperations) {
  doubles::OnGenAyuda([](rt::Queue<MenuEntry>& menu) {
    menu.Get(36);
    menu.Buffer().TEXTO = "Ayuda generada";
    menu.Put();
  });
  OpenMenu();
  Press(Field::Button7);
  Choose(36);  // read into the record buffer, then handed to the generator
  ASSERT_EQ(Texts().at(35), "Ayuda generada");
  display->Choose(window, Field::List2, 2);  // expands all, then shows row 2
  Settle();
  EXPECT_EQ(Texts().at(35), "Ayuda generada");
  Press(Field::Button8);
  Press(Field::Button7);
  EXPECT_EQ(Texts().at(35), "Ayuda generada");
  EXPECT_EQ(Texts().size(), 36u);
}

}  // namespace
