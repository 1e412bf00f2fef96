// The help window and the security definition window: each opens on the calling thread, shows
// what the policy says and returns when the user closes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "policy_files.h"
#include "runtime/headless_display.h"
#include "runtime/threads.h"
#include "runtime/window.h"
#include "suite/data.h"
#include "suite/lifecycle.h"
#include "suite/security.h"
#include "testsupport/headless.h"
#include "testsupport/rows.h"

namespace security_service::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Runs each window procedure on a runtime thread of its own, because the call does not return
// until its window is closed. Meanwhile the test thread waits for a snapshot from the headless
// display, checks the controls in it, and then closes the window or presses its button. Last it
// waits for the procedure's thread to end. The service must be started before the call, and the
// definition window takes its procedure name from WOX::PROCESO, which the tests set first.
constexpr std::size_t Stack = 256 * 1024;

using ::testsupport::RowTexts;

class WindowTest : public ::testsupport::WithHeadlessDisplay<ServiceTest> {
 protected:
  // Runs `body` on a runtime thread of its own.
  rt::ThreadNumber Run(std::function<void()> body) {
    // Start gives 0 when no thread could be started, which the next line checks for.
    const rt::ThreadNumber thread = rt::Start(std::move(body), Stack, "wox71 window");
    EXPECT_NE(thread, 0);
    return thread;
  }
  // Closes the window as the user would and waits for its procedure to return.
  void CloseAndWait(rt::WindowId window, rt::ThreadNumber thread) {
    // Close acts on the display, not on the thread: the window has to be seen closed and the
    // thread ended before the test may look at what the procedure left behind.
    display->Close(window);
    EXPECT_TRUE(display->WaitForClosed(window));
    EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
  }
};

TEST_F(WindowTest, HelpShowsTheTopicOfThePolicy) {
  Start(ExamplePolicy);
  // The arguments carry trailing blanks, as fixed-length fields would; the caption and the origin
  // line must show them without the padding.
  const auto thread = Run([] { WOX71::O_TRAERTF("TULVA_TREEAPP  ", "RRHH  ", "TULVA  ", "Tulva:TreeApp   "); });
  const auto shown = display->WaitForCaption("Ayuda - Tulva:TreeApp");
  ASSERT_TRUE(shown);
  // Checked before the text is read, because Control gives a null pointer for a name the window
  // does not have.
  ASSERT_NE(shown->Control("?Ayuda"), nullptr);
  EXPECT_EQ(shown->Control("?Ayuda")->text, "Menu del area de evaluacion: busque, expanda y elija una opcion.");
  EXPECT_EQ(shown->Control("?Origen")->text, "Modulo: TULVA   Aplicacion: RRHH");
  EXPECT_EQ(shown->Control("?Cerrar")->text, "Cerrar");
  EXPECT_EQ(shown->thread, thread) << "the window belongs to the calling thread";
  CloseAndWait(shown->id, thread);
}

TEST_F(WindowTest, HelpWithoutATopicSaysSoAndClosesWithItsButton) {
  Start(ExamplePolicy);
  const auto thread = Run([] { WOX71::O_TRAERTF("KOPRE_MAIN", "RRHH", "KOPRE", "KOPRE"); });
  const auto shown = display->WaitForCaption("Ayuda - KOPRE");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Control("?Ayuda")->text, "No hay ayuda definida para KOPRE.");
  // The button is pressed by its control number, which the snapshot's layout gives for its name.
  display->Press(shown->id, shown->Control("?Cerrar")->layout.no);
  EXPECT_TRUE(display->WaitForClosed(shown->id));
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

TEST_F(WindowTest, HelpOpensNothingOnceTheServiceIsStopped) {
  Start(ExamplePolicy);
  WOX71::KILL();
  const auto thread = Run([] { WOX71::O_TRAERTF("Tulva_TreeApp", "RRHH", "TULVA", "Tulva:TreeApp"); });
  // The thread must end by itself, with nobody closing a window. Looking at the open windows
  // before that could miss one that opens late.
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
  EXPECT_TRUE(display->OpenWindows().empty());
}

// Builds the queue a caller would pass to WOX045: each name is put in the buffer and added as a
// record, so the records keep the order of the list.
rt::Queue<ControlNameRecord> Controls(std::initializer_list<const char*> names) {
  rt::Queue<ControlNameRecord> queue;
  for (const char* name : names) {
    queue.Buffer().NOMBRECONTROL = name;
    queue.Add();
  }
  return queue;
}

TEST_F(WindowTest, DefinitionShowsEachControlWithItsRuleForTheGroup) {
  WOX::PROCESO.Set(rt::String<25>("Tulva:TreeApp"));
  Start(ExamplePolicy);
  auto controls = Controls({"?Button7", "?LIST1", "?Entry3"});
  // Puts the queue's pointer on record 2. The buffer is then changed without being written back,
  // so any record read into it by WOX045 would show afterwards.
  controls.Get(2);
  controls.Buffer().NOMBRECONTROL = "?Mine";  // the caller's buffer and pointer must stay
  rt::Queue<FieldNameRecord> fields;

  // The queues are captured by reference: the procedure works on the test's own objects, which
  // have to outlive the thread.
  const auto thread = Run([&] { WOX71::WOX045(controls, fields); });
  // Waits for rows as well as for the caption, since a snapshot could show the window before its
  // list is filled.
  const auto shown = display->WaitFor(
      [](const rt::WindowSnapshot& s) { return s.caption == "Seguridad - Tulva:TreeApp" && s.Control("?Controles") && !s.Control("?Controles")->rows.empty(); });
  ASSERT_TRUE(shown);
  // Three outcomes: a rule that disables, a rule whose code 2 restricts nothing, and no rule at
  // all, which shows no code.
  EXPECT_THAT(RowTexts(*shown->Control("?Controles")),
              ElementsAre("?Button7: deshabilitado (1D)", "?LIST1: sin restriccion (2)", "?Entry3: sin restriccion"));
  EXPECT_EQ(shown->Control("?Campos"), nullptr) << "no fields, no list of them";
  EXPECT_THAT(shown->Control("?Estado")->text, HasSubstr("activas"));
  CloseAndWait(shown->id, thread);

  // Read after the thread has ended, so nothing else uses the queue. Still three records, pointer
  // 2 and the changed buffer, although the procedure listed them all.
  EXPECT_EQ(controls.Records(), 3);
  EXPECT_EQ(controls.Pointer(), 2);
  EXPECT_EQ(controls.Buffer().NOMBRECONTROL.Clipped(), "?Mine");
}

// Asked from a window's thread, the definition names each control by what a person reads on it in
// that window (its text, else its tip, else its status-bar message), its name in brackets; a
// control without any of them, or one the window does not have, by its name alone.
TEST_F(WindowTest, DefinitionNamesTheControlsOfTheAskingWindowByTheirCaptions) {
  WOX::PROCESO.Set(rt::String<25>("Tulva:TreeApp"));
  Start(ExamplePolicy);
  // ?LIST1 is spelled ?List1 in the window below: the two must match whatever the letter case, and
  // the row keeps the spelling of the queue. ?Ghost is in no window.
  auto controls = Controls({"?Button7", "?LIST1", "?loc:find", "?Button4", "?LOC:EXACT", "?Button9", "?Ghost"});
  rt::Queue<FieldNameRecord> fields;
  // Each control tries one source of the caption. ?Button7 has a text that wins over its tip and
  // loses its & mark; the list takes the heading quoted in its format; the entry's own text,
  // accion, is passed over for its tip, which also wins over its message; ?Button4 has an icon and
  // a tip; ?LOC:EXACT has just a message; ?Button9 has none of these.
  rt::WindowLayout asking{.name = "Pregunta", .caption = "Sistema de Evaluacion", .at = {0, 0, 222, 100}};
  asking.controls = {
      {.no = 1, .name = "?Button7", .kind = rt::ControlKind::Button, .at = {1, 1, 50, 14}, .text = "&Expandir Todo",
       .tip = "Abre todo"},
      {.no = 2, .name = "?List1", .kind = rt::ControlKind::List, .at = {1, 20, 100, 40}, .format = "88L(2)*ITQ'Nombre del Procedimiento'"},
      {.no = 3, .name = "?loc:find", .kind = rt::ControlKind::Entry, .at = {1, 62, 50, 10}, .text = "accion", .tip = "Buscar",
       .message = "Escriba"},
      {.no = 4, .name = "?Button4", .kind = rt::ControlKind::Button, .at = {60, 1, 20, 14}, .icon = "subir1.ico",
       .tip = "Ocultar el menu"},
      {.no = 5, .name = "?LOC:EXACT", .kind = rt::ControlKind::Check, .at = {90, 1, 10, 10}, .message = "Exactamente"},
      {.no = 6, .name = "?Button9", .kind = rt::ControlKind::Button, .at = {110, 1, 20, 14}},
  };
  const auto thread = Run([&] {
    // Opened on the same thread and still open during the call, so that WOX045 can find it as the
    // asking window.
    rt::Window window(asking);
    window.Open();
    WOX71::WOX045(controls, fields);
  });
  // Two windows are open now, so the caption picks out the definition window.
  const auto shown = display->WaitFor(
      [](const rt::WindowSnapshot& s) { return s.caption == "Seguridad - Tulva:TreeApp" && s.Control("?Controles") && !s.Control("?Controles")->rows.empty(); });
  ASSERT_TRUE(shown);
  EXPECT_THAT(RowTexts(*shown->Control("?Controles")),
              ElementsAre("Expandir Todo [?Button7]: deshabilitado (1D)", "Nombre del Procedimiento [?LIST1]: sin restriccion (2)",
                          "Buscar [?loc:find]: sin restriccion", "Ocultar el menu [?Button4]: sin restriccion",
                          "Exactamente [?LOC:EXACT]: sin restriccion", "?Button9: sin restriccion", "?Ghost: sin restriccion"));
  CloseAndWait(shown->id, thread);
}

TEST_F(WindowTest, DefinitionListsTheFieldsBelowWhenThereAreSome) {
  WOX::PROCESO.Set(rt::String<25>("KOPRE"));
  Start(ExamplePolicy);
  auto controls = Controls({"?Button7"});
  rt::Queue<FieldNameRecord> fields;
  // The first value is the field and the second its file; the list is expected to show them as
  // EMP:SUELDO (EMPLEADOS).
  fields.Buffer() = {rt::String<41>("EMP:SUELDO"), rt::String<41>("EMPLEADOS")};
  fields.Add();

  const auto thread = Run([&] { WOX71::WOX045(controls, fields); });
  // Waits for the rows of ?Campos, the list that exists here because the queue of fields has a
  // record.
  const auto shown = display->WaitFor(
      [](const rt::WindowSnapshot& s) { return s.caption == "Seguridad - KOPRE" && s.Control("?Campos") && !s.Control("?Campos")->rows.empty(); });
  ASSERT_TRUE(shown);
  EXPECT_THAT(RowTexts(*shown->Control("?Controles")), ElementsAre("?Button7: sin restriccion"));
  EXPECT_THAT(RowTexts(*shown->Control("?Campos")), ElementsAre("EMP:SUELDO (EMPLEADOS)"));
  // The example policy has no control switch for KOPRE, so its rules are reported as inactive.
  EXPECT_THAT(shown->Control("?Estado")->text, HasSubstr("inactivas"));
  display->Press(shown->id, shown->Control("?Cerrar")->layout.no);
  EXPECT_TRUE(rt::WaitForEnd(thread, 10s));
}

TEST_F(WindowTest, DefinitionUnderABadPolicyShowsNoRules) {
  WOX::PROCESO.Set(rt::String<25>("Tulva:TreeApp"));
  // This one added line makes the whole policy invalid, so the rule for ?Button7 that the other
  // tests see as 1D no longer shows.
  Start(std::string(ExamplePolicy) + "Clave=x\n");
  auto controls = Controls({"?Button7"});
  rt::Queue<FieldNameRecord> fields;
  const auto thread = Run([&] { WOX71::WOX045(controls, fields); });
  const auto shown = display->WaitFor(
      [](const rt::WindowSnapshot& s) { return s.caption == "Seguridad - Tulva:TreeApp" && s.Control("?Controles") && !s.Control("?Controles")->rows.empty(); });
  ASSERT_TRUE(shown);
  EXPECT_THAT(RowTexts(*shown->Control("?Controles")), ElementsAre("?Button7: sin restriccion"));
  EXPECT_THAT(shown->Control("?Estado")->text, HasSubstr("no es valida"));
  CloseAndWait(shown->id, thread);
  // The bad policy is reported once; opening the definition window adds no second report.
  EXPECT_EQ(reports_.Count(), 1u);
}

}  // namespace
}  // namespace security_service::testing
