#include "terminal_type.h"

#include <ncurses.h>
#include <term.h>

namespace termdisplay {

bool PlacesCursor(const char* type, int fd) {
  TERMINAL* saved = cur_term;
  int fault = 0;
  // Read only: nothing is written to the terminal.
  if (setupterm(type, fd, &fault) != OK) return true;  // unknown: the screen's start says so
  const char* move = tigetstr("cup");
  const bool places = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(saved);
  return places;
}

}  // namespace termdisplay
