// The baseline: a minimal ncurses program that draws a list of 36 lines in three branches on a
// terminal of its own.
#include <ncurses.h>

#include <cstdio>
#include <string>

#include "terminal.h"

int main() {
  const auto start = bench::Clock::now();
  bench::Terminal terminal;
  FILE* out = ::fdopen(::dup(terminal.Slave()), "w");
  FILE* in = ::fdopen(::dup(terminal.Slave()), "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) return 1;
  set_term(screen);
  const int perBranch[] = {1, 29, 3};  // 3 branches and 33 entries: 36 lines
  int line = 1;
  for (int branch = 0; branch < 3; ++branch) {
    mvaddstr(line++, 1, ("- Rama " + std::to_string(branch + 1)).c_str());
    for (int i = 0; i < perBranch[branch]; ++i) mvaddstr(line++, 5, ("Entrada " + std::to_string(i + 1)).c_str());
  }
  refresh();
  bench::Report(bench::Clock::now() - start);
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return 0;
}
