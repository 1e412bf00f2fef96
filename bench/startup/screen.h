// The screen both baselines of the terminal's start draw: the menu's window as plain ncurses
// draws it, its caption and the 36 lines of the tree, one refresh.
#pragma once

#include <ncurses.h>

namespace startup {

inline const char* const Rows[36] = {
    "Administracion", "Modulo de Administracion", "Evaluacion", "Transacciones", "Evaluacion",
    "Valoracion de Evaluacion", "Plan de Accion", "Cierre de Evaluacion", "Consultas", "Evaluaciones",
    "Planes de Accion", "Procesos de Evaluacion", "Abiertas", "Cerradas", "Generales",
    "Tabla de Calificaciones", "Tabla de Valoraciones", "Competencias para Evaluacion",
    "Factores de Evaluacion", "Informes", "Informes de Evaluaciones", "Registro",
    "Preparacion de la Evaluacion", "Asignacion de  Empleados a Evaluar",
    "Tablas de Valoracion de Evaluaciones", "Tipos de Competencias", "Competencias",
    "Preguntas de Competencias", "Competencias para Evaluacion", "Objetivos del Cargo",
    "Factores de Evaluacion", "Ayuda", "Ayuda", "Registro", "Buscar Ayuda sobre...", "Generar Ayuda sobre..."};

// Draws the screen on the terminal the program runs on and waits there until it is ended.
inline int DrawAndWait() {
  initscr();
  noecho();
  cbreak();
  mvaddstr(0, 1, "Sistema de Evaluacion");
  for (int i = 0; i < 36 && i + 2 < LINES; ++i) mvaddstr(i + 2, 3, Rows[i]);
  refresh();
  getch();  // the benchmark ends it with SIGTERM
  endwin();
  return 0;
}

}  // namespace startup
