// The terminal start's baseline: a minimal ncurses program that draws the menu's screen.
#include "screen.h"

int main() { return startup::DrawAndWait(); }
