// The menu's fixed catalogue, written entry by entry into the tree queue through its record
// buffer: a field that an entry does not set keeps the value that the entry before gave it.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text.h"
#include "suite/data.h"
#include "suite/security.h"
#include "treeapp/tree_app.h"

namespace TULVA::treeapp {
namespace {

struct CatalogueEntry {
  std::string_view texto;
  std::int32_t level;
  std::string_view procedure;
};

// Positions 4 to 32: the evaluation branch after its heading.
constexpr CatalogueEntry EvaluationEntries[] = {
    {"Transacciones", 2, "?TransaccionesEvaluacion"},
    {"Evaluacion", 3, "Dunf:SlcHEVE"},
    {"Valoracion de Evaluacion", 3, "Dunf:ValorizaHEVE"},
    {"Plan de Accion", 3, "Dunf:BrwHEPA"},
    {"Cierre de Evaluacion", 3, "Dunf:CierreHEVE"},
    {"Consultas", 2, "?Consultas"},
    {"Evaluaciones", 3, "Dunf:SlcHEVEc"},
    {"Planes de Accion", 3, "Dunf:SlcHEPA"},
    {"Procesos de Evaluacion", 3, "Dunf:SlcHEV"},
    {"Abiertas", 4, "Dunf:SlcHEVa"},
    {"Cerradas", 4, "Dunf:SlcHEVc"},
    {"Generales", 4, "Dunf:SlcHEVg"},
    {"Tabla de Calificaciones", 3, "Dunf:SlcHETVc"},
    {"Tabla de Valoraciones", 3, "Dunf:SlcHETVv"},
    {"Competencias para Evaluacion", 3, "Dunf:SlcOFIOHAV"},
    {"Factores de Evaluacion", 3, "Dunf:SlcFTE"},
    {"Informes", 2, "?Informes"},
    {"Informes de Evaluaciones", 3, "Dunf:WndRptHEV"},
    {"Registro", 2, "?Registro"},
    {"Preparacion de la Evaluacion", 3, "Dunf:BrwHEV"},
    {"Asignacion de  Empleados a Evaluar", 3, "Dunf:BrwHEVE"},
    {"Tablas de Valoracion de Evaluaciones", 3, "Dunf:BrwHETV"},
    {"Tipos de Competencias", 3, "SeNt8:BrwHABT"},
    {"Competencias", 3, "Pq9:BrwHAB"},
    {"Preguntas de Competencias", 3, "SeNt8:BrwHEVQ"},
    {"Competencias para Evaluacion", 3, "Keb:BrwOFIOHAV"},
    {"Objetivos del Cargo", 3, "Sent8:BrwIDD_p"},
    {"Factores de Evaluacion", 3, "Dunf:BrwFTE"},
    {"Ayuda", 2, "?AyudaEvaluacion"},
};

// Positions 34 to 36: the help tools under their heading.
constexpr CatalogueEntry HelpEntries[] = {
    {"Registro", 2, "Miz:BrwTHY"},
    {"Buscar Ayuda sobre...", 2, "Miz:TreeAyuda"},
    {"Generar Ayuda sobre...", 2, "Miz:GenAyuda"},
};

constexpr rt::Colour DarkGrey = rt::Rgb(120, 120, 120);
constexpr rt::Colour LightGrey = rt::Rgb(170, 167, 162);
constexpr rt::Colour Orange = rt::Rgb(251, 170, 47);
constexpr rt::Colour White = rt::Rgb(255, 255, 255);

}  // namespace

void TreeApp::BuildMenuTree() {
  AddAdministrationBranch();
  AddEvaluationBranch();
  AddHelpBranch();
  // Numbered and coloured in place: only a few fields of each record change.
  const long n = MenuQueue.Records();
  for (LoopVars.I = 1; LoopVars.I <= n; ++LoopVars.I) {
    MenuQueue.Update(LoopVars.I, [this](MenuEntry& row) {
      row.ORDEN = rt::ZeroPadded(LoopVars.I, 3);
      if (row.LEVEL == 0) row.LEVEL = 2;
      ColourEntry(row);
    });
  }
  if (n > 0) MenuQueue.Get(n);  // the buffer ends on the last row, as a read-and-write loop leaves it
}

void TreeApp::AddAdministrationBranch() {
  // One question for the whole branch, then one for each of its entries.
  QPRC.PROCEDIMIENTO = rt::Upper("KOPRE");
  if (!Permitted()) return;
  QPRC.MODULO = "Administracion";
  QPRC.TEXTO = "Administracion";
  QPRC.PROCEDIMIENTO = rt::Upper("KOPRE");
  QPRC.PROCESO = "";
  QPRC.LEVEL = 1;
  AddIfPermitted();
  QPRC.TEXTO = "Modulo de Administracion";
  QPRC.PROCEDIMIENTO = rt::Upper("KOPRE");
  QPRC.PROCESO = "";
  QPRC.LEVEL = 2;
  AddIfPermitted();
}

void TreeApp::AddEvaluationBranch() {
  QPRC.MODULO = "Evaluacion";
  QPRC.TEXTO = "Evaluacion";
  QPRC.PROCEDIMIENTO = rt::Upper("?Evaluacion");
  QPRC.PROCESO = "QAR";
  QPRC.LEVEL = -1;
  MenuQueue.Add();
  for (const auto& entry : EvaluationEntries) {
    QPRC.TEXTO = entry.texto;
    QPRC.PROCEDIMIENTO = rt::Upper(entry.procedure);
    QPRC.LEVEL = entry.level;
    MenuQueue.Add();
  }
}

void TreeApp::AddHelpBranch() {
  // Each entry is decided alone: the heading does not take its children with it.
  QPRC.MODULO = "Ayuda";
  QPRC.TEXTO = "Ayuda";
  QPRC.LEVEL = -1;
  QPRC.PROCEDIMIENTO = rt::Upper("AyudasdelSistema");
  QPRC.PROCESO = "MO";
  AddIfPermitted();
  for (const auto& entry : HelpEntries) {
    QPRC.TEXTO = entry.texto;
    QPRC.LEVEL = entry.level;
    QPRC.PROCEDIMIENTO = rt::Upper(entry.procedure);
    QPRC.PROCESO = "MO";
    AddIfPermitted();
  }
}

void TreeApp::AddIfPermitted() {
  if (Permitted()) MenuQueue.Add();
}

bool TreeApp::Permitted() {
  return WOX71::O_VERIFI(std::string(WOX::USUARIO.Get().View()), std::string(WOX::APLICACION.Get().View()),
                         std::string(QPRC.PROCEDIMIENTO.Clipped())) != 0;
}

void TreeApp::ColourEntry(MenuEntry& entry) {
  entry.NORMALBG = rt::NoColour;
  entry.SELECTEDBG = Orange;
  entry.SELECTEDFG = White;
  const bool upper = entry.LEVEL == -1 || entry.LEVEL == 1 || entry.LEVEL == 2;
  entry.NORMALFG = upper ? DarkGrey : LightGrey;
}

}  // namespace TULVA::treeapp
