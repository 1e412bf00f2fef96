// What a terminal's description says, read before the screen starts.
#pragma once

namespace termdisplay {

// Whether a terminal of this type can place the cursor (TERM=dumb cannot); true for a type the
// descriptions do not know, which the screen's start then refuses.
bool PlacesCursor(const char* type, int fd);

}  // namespace termdisplay
