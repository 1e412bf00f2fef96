// What the administration program reads from its command line: user, password, step flag, group
// and company, joined by commas after the program's name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kopre {

struct Arguments {
  std::string user;
  std::string password;
  std::string step;
  std::string group;
  std::string company;
};

// Reads the text after the program's name. Missing fields are empty. With more than five fields
// the password is the one that may hold commas: the user is the first field, step, group and
// company the last three, and the password everything in between.
Arguments ParseArgumentText(std::string_view text);

// The arguments after the program's name, as the program receives them. A blank inside a value
// splits the text into several arguments; they are joined back with one blank.
Arguments ParseCommandLine(int argc, const char* const* argv);

// Overwrites the password inside the program's own arguments, so that the process list no longer
// shows it once it has been read.
// `arguments` must be what ParseCommandLine read from the same argv.
void HidePassword(int argc, char** argv, const Arguments& arguments);

// What the program shows, label and value, in order; never the password.
std::vector<std::pair<std::string, std::string>> ShownFields(const Arguments& arguments);

// The same as one text block for a terminal: control characters in a value (and the backslash
// that introduces their escapes) are written as \xNN.
std::string ShownText(const Arguments& arguments);

}  // namespace kopre
