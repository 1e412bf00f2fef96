// Compares the desktop host, from an accepted login to the menu on the screen, with a minimal Qt
// 6 program that shows a 36-row tree: time to the first picture and peak memory, each program in
// a process of its own, in alternating rounds. Prints the ratios.
//   desktop_bench [rounds]      (offscreen unless a display is set)
#include <cstdio>
#include <cstdlib>

#include "rounds.h"
#include "runtime/screen.h"

int main(int argc, char** argv) {
  const int rounds = bench::RoundsOf(argc, argv);
  if (!rt::HasScreen()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto medians = bench::CompareRounds("desktop_bench", rounds);
  if (!medians) return 1;
  const double ht = medians->hostTime, bt = medians->baseTime, hm = medians->hostMemory, bm = medians->baseMemory;
  std::printf("Plataforma Qt: %s; %d rondas, medianas\n",
              std::getenv("QT_QPA_PLATFORM") != nullptr ? std::getenv("QT_QPA_PLATFORM") : "la de la pantalla", rounds);
  std::printf("Del acceso aceptado al menu en pantalla: %.1f ms; programa Qt minimo con un arbol de 36 filas: %.1f ms; "
              "razon %.2f (objetivo <= 1.15)\n", ht, bt, ht / bt);
  std::printf("Memoria maxima: %.1f MiB frente a %.1f MiB; razon %.2f (objetivo <= 1.1)\n", hm, bm, hm / bm);
  return 0;
}
