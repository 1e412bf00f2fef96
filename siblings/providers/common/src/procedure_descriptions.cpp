/*
 * Maps an exported procedure name to its one-line description by a linear search over a table
 * built at compile time. The returned views point at string literals, so they stay valid after the
 * call and can be read from several threads without a lock.
 */
#include "providers/procedure_descriptions.h"

#include <utility>

namespace providers {
namespace {

// Each key has to match the exported name character for character, prefix and colon included,
// because the lookup compares whole names. A procedure without an entry still opens its window,
// with an empty description line.
constexpr std::pair<std::string_view, std::string_view> Descriptions[] = {
    {"DUNF:SLCHEVE", "Seleccion de evaluaciones"},
    {"DUNF:BRWHEV", "Lista de evaluaciones"},
    {"DUNF:BRWHEVE", "Lista de evaluaciones por empleado"},
    {"DUNF:BRWFTE", "Lista de factores de evaluacion"},
    {"DUNF:BRWHETV", "Lista de tipos de evaluacion"},
    {"DUNF:SLCFTE", "Seleccion de factores de evaluacion"},
    {"DUNF:WNDRPTHEV", "Informe de evaluaciones"},
    {"DUNF:VALORIZAHEVE", "Valorizacion de las evaluaciones"},
    {"DUNF:BRWHEPA", "Lista de planes de accion"},
    {"DUNF:CIERREHEVE", "Cierre del periodo de evaluacion"},
    {"DUNF:SLCHEVEC", "Seleccion de evaluaciones por competencia"},
    {"DUNF:SLCHEPA", "Seleccion de planes de accion"},
    {"DUNF:SLCHEVA", "Seleccion de evaluaciones por area"},
    {"DUNF:SLCHEVC", "Seleccion de evaluaciones por cargo"},
    {"DUNF:SLCHEVG", "Seleccion de evaluaciones por grupo"},
    {"DUNF:SLCHETVC", "Seleccion de tipos de evaluacion por cargo"},
    {"DUNF:SLCHETVV", "Seleccion de tipos de evaluacion vigentes"},
    {"DUNF:SLCOFIOHAV", "Seleccion de oficios y habilidades a evaluar"},
    {"PQ9:BRWHAB", "Lista de habilidades"},
    {"SENT8:BRWIDD_P", "Lista de idiomas del personal"},
    {"SENT8:BRWHABT", "Lista de habilidades tecnicas"},
    {"SENT8:BRWHEVQ", "Consulta de evaluaciones por cuestionario"},
    {"KEB:BRWOFIOHAV", "Lista de oficios y habilidades"},
    {"PIRDA:BRWBAT", "Lista de baterias de pruebas"},
    {"MIZ:BRWTHY", "Lista de temas de ayuda"},
    {"MIZ:TREEAYUDA", "Arbol de la ayuda del sistema"},
};

}  // namespace

std::string_view ProcedureDescription(std::string_view exportedName) noexcept {
  for (const auto& [name, description] : Descriptions) {
    if (name == exportedName) return description;
  }
  // An empty view has size 0, so a caller can build a string from it without a separate check.
  return {};
}

}  // namespace providers
