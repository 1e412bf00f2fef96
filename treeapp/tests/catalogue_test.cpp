// The catalogue as the tree queue holds it after the build, for an admitted user and under the
// security service's refusals; the numbering, the colours, and the two shape operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "runtime/text.h"
#include "treeapp/tree_app.h"

namespace {

using TULVA::treeapp::TreeApp;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Compares the tree queue, row by row, with a catalogue written out by hand. BuiltTree sets the
// security service's answers, builds the tree and looks up each surviving row by its catalogue
// position; Questions checks which names the service is asked, and in what order. TreeShape skips
// the build and fills the queue with bare levels, so that CollapseAll and ExpandAll are tested on
// small shapes. Catalogue positions and queue rows count from 1, vector indexes from 0.
constexpr std::int32_t Dark = 120 | (120 << 8) | (120 << 16);
// The first component sits in the low byte, the second eight bits up, the third sixteen: 170 +
// 167*256 + 162*65536 = 10659754.
constexpr std::int32_t Light = 170 | (167 << 8) | (162 << 16);
constexpr std::int32_t Orange = 251 | (170 << 8) | (47 << 16);
constexpr std::int32_t White = 255 | (255 << 8) | (255 << 16);

// One expected row. Two entries may share a text, as the two named "Evaluacion" do, so a row is
// identified by its position and not by its text.
struct Entry {
  std::string texto;
  // Depth in the tree, 1 at the top. A minus sign marks a collapsed branch, so -1 is a top-level
  // branch that starts closed.
  std::int32_t level;
  std::string procedure;  // as stored: upper case
  std::string module;
  std::string process;
  // Expected NORMALFG; the other three colours are the same for every row and are checked as
  // constants.
  std::int32_t colour;
};

// The catalogue in display order, with every entry admitted.
const std::vector<Entry> Catalogue = {
    {"Administracion", 1, "KOPRE", "Administracion", "", Dark},
    {"Modulo de Administracion", 2, "KOPRE", "Administracion", "", Dark},
    {"Evaluacion", -1, "?EVALUACION", "Evaluacion", "QAR", Dark},
    {"Transacciones", 2, "?TRANSACCIONESEVALUACION", "Evaluacion", "QAR", Dark},
    {"Evaluacion", 3, "DUNF:SLCHEVE", "Evaluacion", "QAR", Light},
    {"Valoracion de Evaluacion", 3, "DUNF:VALORIZAHEVE", "Evaluacion", "QAR", Light},
    {"Plan de Accion", 3, "DUNF:BRWHEPA", "Evaluacion", "QAR", Light},
    {"Cierre de Evaluacion", 3, "DUNF:CIERREHEVE", "Evaluacion", "QAR", Light},
    {"Consultas", 2, "?CONSULTAS", "Evaluacion", "QAR", Dark},
    {"Evaluaciones", 3, "DUNF:SLCHEVEC", "Evaluacion", "QAR", Light},
    {"Planes de Accion", 3, "DUNF:SLCHEPA", "Evaluacion", "QAR", Light},
    {"Procesos de Evaluacion", 3, "DUNF:SLCHEV", "Evaluacion", "QAR", Light},
    {"Abiertas", 4, "DUNF:SLCHEVA", "Evaluacion", "QAR", Light},
    {"Cerradas", 4, "DUNF:SLCHEVC", "Evaluacion", "QAR", Light},
    {"Generales", 4, "DUNF:SLCHEVG", "Evaluacion", "QAR", Light},
    {"Tabla de Calificaciones", 3, "DUNF:SLCHETVC", "Evaluacion", "QAR", Light},
    {"Tabla de Valoraciones", 3, "DUNF:SLCHETVV", "Evaluacion", "QAR", Light},
    {"Competencias para Evaluacion", 3, "DUNF:SLCOFIOHAV", "Evaluacion", "QAR", Light},
    {"Factores de Evaluacion", 3, "DUNF:SLCFTE", "Evaluacion", "QAR", Light},
    {"Informes", 2, "?INFORMES", "Evaluacion", "QAR", Dark},
    {"Informes de Evaluaciones", 3, "DUNF:WNDRPTHEV", "Evaluacion", "QAR", Light},
    {"Registro", 2, "?REGISTRO", "Evaluacion", "QAR", Dark},
    {"Preparacion de la Evaluacion", 3, "DUNF:BRWHEV", "Evaluacion", "QAR", Light},
    {"Asignacion de  Empleados a Evaluar", 3, "DUNF:BRWHEVE", "Evaluacion", "QAR", Light},
    {"Tablas de Valoracion de Evaluaciones", 3, "DUNF:BRWHETV", "Evaluacion", "QAR", Light},
    {"Tipos de Competencias", 3, "SENT8:BRWHABT", "Evaluacion", "QAR", Light},
    {"Competencias", 3, "PQ9:BRWHAB", "Evaluacion", "QAR", Light},
    {"Preguntas de Competencias", 3, "SENT8:BRWHEVQ", "Evaluacion", "QAR", Light},
    {"Competencias para Evaluacion", 3, "KEB:BRWOFIOHAV", "Evaluacion", "QAR", Light},
    {"Objetivos del Cargo", 3, "SENT8:BRWIDD_P", "Evaluacion", "QAR", Light},
    {"Factores de Evaluacion", 3, "DUNF:BRWFTE", "Evaluacion", "QAR", Light},
    {"Ayuda", 2, "?AYUDAEVALUACION", "Evaluacion", "QAR", Dark},
    {"Ayuda", -1, "AYUDASDELSISTEMA", "Ayuda", "MO", Dark},
    {"Registro", 2, "MIZ:BRWTHY", "Ayuda", "MO", Dark},
    {"Buscar Ayuda sobre...", 2, "MIZ:TREEAYUDA", "Ayuda", "MO", Dark},
    {"Generar Ayuda sobre...", 2, "MIZ:GENAYUDA", "Ayuda", "MO", Dark},
};

struct Refusal {
  const char* name;
  std::set<std::string> refused;  // names refused by O_VERIFI; "*" refuses every other name
  std::vector<int> positions;     // catalogue positions (1-based) left in the tree, in order
};

// Both ends are included: Range(33, 36) gives four positions. A start above the end gives an empty
// vector.
std::vector<int> Range(int from, int to) {
  std::vector<int> positions;
  for (int p = from; p <= to; ++p) positions.push_back(p);
  return positions;
}
// Takes the first vector by value, so it can be extended and returned without touching the
// caller's.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Only KOPRE and the four help names are put to the service, so refusing everything still leaves
// the evaluation branch, positions 3 to 32. Help entries are admitted one by one: refusing the
// heading at 33 removes that row and keeps its children, 35 rows in all.
const Refusal Refusals[] = {
    {"Admitido", {}, Range(1, 36)},
    {"SinKopre", {"KOPRE"}, Range(3, 36)},
    {"TodoRechazado", {"*"}, Range(3, 32)},
    {"SinEncabezadoDeAyuda", {"AYUDASDELSISTEMA"}, Join(Range(1, 32), Range(34, 36))},
    {"SinHijosDeAyuda", {"MIZ:BRWTHY", "MIZ:TREEAYUDA", "MIZ:GENAYUDA"}, Range(1, 33)},
};

class BuiltTree : public menu_test::MenuTest, public ::testing::WithParamInterface<Refusal> {};

// The refusals are set before BuildMenuTree because the service is asked during the build.
TEST_P(BuiltTree, HoldsTheAdmittedEntriesNumberedAndColouredInCatalogueOrder) {
  const Refusal& refusal = GetParam();
  for (const auto& name : refusal.refused) {
    // The asterisk is not a name to refuse but switches the answer for all names without one of
    // their own.
    if (name == "*") doubles::AnswerVerifiOthers(0);
    else doubles::AnswerVerifi(name, 0);
  }
  TreeApp app;
  app.BuildMenuTree();

  // Stops the test on a wrong count, since the loop below would otherwise read rows that do not
  // exist.
  ASSERT_EQ(app.MenuQueue.Records(), static_cast<long>(refusal.positions.size()));
  for (std::size_t i = 0; i < refusal.positions.size(); ++i) {
    // Turns a 1-based position into a vector index. With KOPRE refused, i = 0 gives position 3, so
    // Catalogue[2] is compared with queue row 1.
    const Entry& want = Catalogue[static_cast<std::size_t>(refusal.positions[i] - 1)];
    const MenuEntry& got = app.MenuQueue.At(static_cast<long>(i) + 1);
    SCOPED_TRACE("fila " + std::to_string(i + 1) + ": " + want.texto);
    // The expected text is put into the fixed-length string type first, so both sides are compared
    // in the same form; the Clipped comparisons below leave out trailing blanks instead.
    EXPECT_EQ(got.TEXTO.View(), rt::String<100>(want.texto).View());
    EXPECT_EQ(got.LEVEL, want.level);
    EXPECT_EQ(got.PROCEDIMIENTO.View(), rt::String<255>(want.procedure).View());
    EXPECT_EQ(got.MODULO.Clipped(), want.module);
    EXPECT_EQ(got.PROCESO.Clipped(), want.process);
    EXPECT_EQ(got.NORMALFG, want.colour);
    EXPECT_EQ(got.NORMALBG, -1);
    EXPECT_EQ(got.SELECTEDFG, White);
    EXPECT_EQ(got.SELECTEDBG, Orange);
    EXPECT_EQ(got.ICONO, 0);
    EXPECT_EQ(got.BOTON, 0);
    // The number follows the row's place in the built tree, not its catalogue position, so
    // refusals leave no gaps. Row 1 gives "001" and row 10 gives "010"; these two prefixes serve
    // up to row 99.
    const std::string order = std::string(i + 1 < 10 ? "00" : "0") + std::to_string(i + 1);
    EXPECT_EQ(got.ORDEN.View(), order);
  }
  // The record buffer holds the last entry.
  EXPECT_EQ(app.QPRC.ORDEN.View(), app.MenuQueue.At(app.MenuQueue.Records()).ORDEN.View());
}

INSTANTIATE_TEST_SUITE_P(Refusals, BuiltTree, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

using Questions = menu_test::MenuTest;

// The branch has two entries but KOPRE is asked three times: one question decides the whole
// branch, and the others come only after it is admitted. No evaluation name is asked at all.
TEST_F(Questions, PutsTheAdministrationAndHelpNamesToTheServiceInOrder) {
  TreeApp app;
  app.BuildMenuTree();
  std::vector<std::vector<std::string>> asked;
  for (const auto& call : doubles::CallsTo("O_VERIFI")) asked.push_back(call.arguments);
  const std::string application = "RRHH        ";  // all 12 characters as held
  // Each question carries the user, the application and the name, in that order.
  auto q = [&](const char* name) { return std::vector<std::string>{"wox.jperez", application, name}; };
  EXPECT_THAT(asked, ElementsAre(q("KOPRE"), q("KOPRE"), q("KOPRE"), q("AYUDASDELSISTEMA"), q("MIZ:BRWTHY"),
                                 q("MIZ:TREEAYUDA"), q("MIZ:GENAYUDA")));
}

// A first refusal ends the questions about that branch, and the numbering starts at "001" with the
// next one.
TEST_F(Questions, RefusedAdministrationBranchIsAskedOnceAndLeftOutWhole) {
  doubles::AnswerVerifi("KOPRE", 0);
  TreeApp app;
  app.BuildMenuTree();
  EXPECT_THAT(menu_test::CallNames({"O_VERIFI"}),
              ElementsAre("O_VERIFI KOPRE", "O_VERIFI AYUDASDELSISTEMA", "O_VERIFI MIZ:BRWTHY",
                          "O_VERIFI MIZ:TREEAYUDA", "O_VERIFI MIZ:GENAYUDA"));
  EXPECT_EQ(app.MenuQueue.At(1).TEXTO.Clipped(), "Evaluacion");
  EXPECT_EQ(app.MenuQueue.At(1).ORDEN.View(), "001");
}

// ---- the shape operations on levels given directly

struct Shape {
  const char* name;
  std::vector<std::int32_t> before;
  // Levels after CollapseAll: negative where the next row is deeper, positive everywhere else.
  std::vector<std::int32_t> collapsed;
  std::vector<std::int32_t> expanded;
};

const Shape Shapes[] = {
    {"DosRamas", {1, 2, 2, 1, 2}, {-1, 2, 2, -1, 2}, {1, 2, 2, 1, 2}},
    {"TodoNegativo", {-1, -2, -3, -2, -1}, {-1, -2, 3, 2, 1}, {1, 2, 3, 2, 1}},
    {"UnaFila", {-1}, {1}, {1}},
    {"Vacia", {}, {}, {}},
    {"HermanosAlMismoNivel", {2, 2, -3, 1}, {2, -2, 3, 1}, {2, 2, 3, 1}},
};

class TreeShape : public menu_test::MenuTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // Add stores the record buffer QPRC as a new row, so the level is written there first.
  void Fill(TreeApp& app) {
    for (const std::int32_t level : GetParam().before) {
      app.QPRC.LEVEL = level;
      app.MenuQueue.Add();
    }
  }
  // Rows run from 1 up to and including Records(); an empty queue gives an empty vector, which
  // "Vacia" relies on.
  static std::vector<std::int32_t> Levels(const TreeApp& app) {
    std::vector<std::int32_t> levels;
    for (long row = 1; row <= app.MenuQueue.Records(); ++row) levels.push_back(app.MenuQueue.At(row).LEVEL);
    return levels;
  }
};

// RowIndex must end at 1 for every shape, the empty one included.
TEST_P(TreeShape, CollapseAllCollapsesExactlyTheRowsFollowedByADeeperOne) {
  TreeApp app;
  Fill(app);
  app.CollapseAll();
  EXPECT_THAT(Levels(app), ElementsAreArray(GetParam().collapsed));
  EXPECT_EQ(app.RowIndex, 1);
}

// The second call tells taking the absolute value from flipping the sign: a flip would turn the
// levels negative again.
TEST_P(TreeShape, ExpandAllMakesEveryLevelPositiveAndChangesNothingTwice) {
  TreeApp app;
  Fill(app);
  app.ExpandAll();
  EXPECT_THAT(Levels(app), ElementsAreArray(GetParam().expanded));
  app.ExpandAll();
  EXPECT_THAT(Levels(app), ElementsAreArray(GetParam().expanded));
}

INSTANTIATE_TEST_SUITE_P(Levels, TreeShape, ::testing::ValuesIn(Shapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
