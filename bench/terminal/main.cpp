// Compares the terminal host, from an accepted login to the menu's tree on the terminal, with a
// minimal ncurses program that draws a 36-line list: time to the first picture and peak memory,
// each program in a process of its own, in alternating rounds. Prints the ratios.
//   terminal_bench [rounds]
#include <cstdio>

#include "rounds.h"

int main(int argc, char** argv) {
  const int rounds = bench::RoundsOf(argc, argv);
  const auto medians = bench::CompareRounds("terminal_bench", rounds);
  if (!medians) return 1;
  const double ht = medians->hostTime, bt = medians->baseTime, hm = medians->hostMemory, bm = medians->baseMemory;
  std::printf("Terminal de 80x40 (xterm-256color); %d rondas, medianas\n", rounds);
  std::printf("Del acceso aceptado al arbol del menu en el terminal: %.1f ms; programa ncurses minimo con una lista de "
              "36 lineas: %.1f ms; razon %.2f (objetivo <= 1.2)\n", ht, bt, ht / bt);
  std::printf("Memoria maxima: %.1f MiB frente a %.1f MiB; razon %.2f (sin objetivo)\n", hm, bm, hm / bm);
  return 0;
}
