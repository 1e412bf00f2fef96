// The published schema of the JSON lines, read by the tests' own check: what it admits and what
// it refuses.
#include "json_schema.h"

#include <gtest/gtest.h>

#include "json_output.h"

namespace {

using nlohmann::json;

// Loaded on first use and then shared by the tests. If Load throws, the static stays unset, so the
// failure falls on the test that called and the next call tries again.
const host::testing::JsonSchema& Schema() {
  static const auto schema = host::testing::JsonSchema::Load(HOST_SCHEMA);
  return schema;
}

struct LineCase {
  const char* name;
  const char* line;
  const char* problem;  // a part of the first problem; empty: the line follows the schema
};

class SchemaLine : public testing::TestWithParam<LineCase> {};

// Only the first problem is compared, and only by a part of it: a problem inside a oneOf is quoted
// after "la mas cercana: ", so the expected part need not stand at the start.
TEST_P(SchemaLine, IsAdmittedOrRefusedWithWhere) {
  const auto& c = GetParam();
  const auto problems = Schema().Problems(json::parse(c.line));
  if (std::string(c.problem).empty()) {
    EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems.front());
  } else {
    // ASSERT ends the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(problems.empty()) << c.name;
    EXPECT_NE(problems.front().find(c.problem), std::string::npos) << c.name << ": " << problems.front();
  }
}

// The cases run as numbered tests, from 0 for "paso", and their names show in the failure
// messages. Adjacent raw strings join into one line. In the last case the path grows by a step for
// each member or element, through controles, 0, filas, 0, registro and ORDEN, where 3 is a number
// and a string is expected.
INSTANTIATE_TEST_SUITE_P(
    Lines, SchemaLine,
    testing::Values(
        LineCase{"paso", R"({"n":1,"tipo":"paso","linea":3,"orden":"cerrar"})", ""},
        LineCase{"sin numero", R"({"tipo":"paso","linea":3,"orden":"cerrar"})", "falta \"n\""},
        LineCase{"numero cero", R"({"n":0,"tipo":"paso","linea":3,"orden":"cerrar"})", "/n: 0 es menor que 1"},
        LineCase{"tipo desconocido", R"({"n":2,"tipo":"pantalla"})", "no sigue ninguna"},
        LineCase{"clave de mas", R"({"n":2,"tipo":"fin","codigo":2,"extra":1})", "/extra: no se admite"},
        LineCase{"codigo de salida fuera de rango", R"({"n":2,"tipo":"fin","codigo":256})", "/codigo: 256 es mayor"},
        LineCase{"menu rechazado", R"({"n":5,"tipo":"menu-terminado","hilo":2,"motivo":"rechazado","respuesta":0})",
                 ""},
        LineCase{"menu sin respuesta", R"({"n":5,"tipo":"menu-terminado","hilo":2,"motivo":"fallo","respuesta":null})",
                 ""},
        LineCase{"motivo desconocido", R"({"n":5,"tipo":"menu-terminado","hilo":2,"motivo":"roto","respuesta":2})",
                 "/motivo: \"roto\" no esta entre"},
        LineCase{"error que sigue", R"({"n":9,"tipo":"error","linea":4,"texto":"ventana cubierta por","sigue":true})",
                 ""},
        LineCase{"error sin linea", R"({"n":9,"tipo":"error","texto":"Los hilos no terminaron"})", ""},
        LineCase{"sigue falso", R"({"n":9,"tipo":"error","texto":"x","sigue":false})", "/sigue: se esperaba true"},
        LineCase{"respuesta que no es un boton",
                 R"({"n":4,"tipo":"mensaje","hilo":2,"texto":"t","titulo":"c","icono":"informacion",)"
                 R"("botones":["Si","Cancelar"],"predeterminado":null,"respuesta":"Quizas"})",
                 "/respuesta: \"Quizas\""},
        LineCase{"tres parametros",
                 R"({"n":4,"tipo":"hilo-iniciado","hilo":3,"procedimiento":"DUNF:SLCHEPA","parametros":["","C","X"]})",
                 "/parametros: mas de 2"},
        LineCase{"fila con registro de numeros",
                 R"({"n":3,"tipo":"ventana","ventana":1,"hilo":2,"nombre":"Tulva001","titulo":"t","oculta":false,)"
                 R"("posicion":{"x":-1,"y":-1,"ancho":222,"alto":362},"fuente":{"nombre":"","puntos":8,"peso":400,)"
                 R"("cursiva":false,"subrayada":false},"color":-1,"icono":"","foco":0,"teclas":[],"ajustes":{},)"
                 R"("controles":[{"numero":2,"nombre":"?List1","tipo":"lista","posicion":{"x":4,"y":61,"ancho":215,)"
                 R"("alto":300},"texto":"","valor":"","oculto":false,"deshabilitado":false,"formato":"","arbol":true,)"
                 R"("filaElegida":0,"filas":[{"texto":"Evaluacion","nivel":-1,"icono":0,"colores":{"texto":-1,)"
                 R"("fondo":-1,"textoElegido":-1,"fondoElegido":-1},"registro":{"ORDEN":3}}]}]})",
                 "/controles/0/filas/0/registro/ORDEN: se esperaba \"string\""}));

// Takes a snapshot through the host's own writer to a numbered line and checks the result, so a
// writer and a schema that drift apart show up here. Being a plain TEST, it takes no LineCase and
// is reported under SchemaLine, apart from Lines/SchemaLine.
TEST(SchemaLine, AdmitsWhatTheHostWritesOfAWindowWithRecordRows) {
  rt::WindowSnapshot shot;
  shot.thread = 2;
  shot.name = "Tulva001";
  rt::ControlSnapshot list;
  list.layout.no = 2;
  list.layout.name = "?List1";
  list.layout.kind = rt::ControlKind::List;
  list.rows = {rt::ListRow{.text = "Competencias para Evaluacion",
                           .level = 3,
                           .record = {{"ORDEN", "029"}, {"PROCEDIMIENTO", "KEB:BRWOFIOHAV"}, {"MODULO", "Evaluacion"}}}};
  shot.controls = {list};
  const auto text = host::json::Numbered(host::json::Line(host::json::Window(shot, 1)), 7);
  // Key order is tested on the text, since parsing sorts the keys and loses it.
  EXPECT_EQ(text.rfind(R"({"n":7,"tipo":"ventana",)", 0), 0u) << "the number comes first, then the kind: " << text;
  const auto line = json::parse(text);
  // Compared as JSON values, so the order of the keys does not count.
  EXPECT_EQ(line["controles"][0]["filas"][0]["registro"],
            json::parse(R"({"ORDEN":"029","PROCEDIMIENTO":"KEB:BRWOFIOHAV","MODULO":"Evaluacion"})"));
  const auto problems = Schema().Problems(line);
  // The message after << is evaluated only when the expectation fails, so front() is reached with
  // at least one problem in the list.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// The constructor alone must throw: Vet meets "pattern", which is not among the known keywords,
// before a value is involved.
TEST(SchemaCheck, RefusesAKeywordItWouldIgnore) {
  EXPECT_THROW(host::testing::JsonSchema(json::parse(R"({"type":"object","pattern":"x"})")), std::runtime_error);
}

}  // namespace
