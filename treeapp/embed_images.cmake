# Writes OUTPUT, a C++ source that holds every image of IMAGES as bytes. An image file is named
# after the name it is registered under plus its format: "expandir.ico.svg" is "expandir.ico", svg.
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS IMAGES)
  get_filename_component(base "${file}" NAME)
  string(REGEX REPLACE "\\.[^.]*$" "" name "${base}")
  string(REGEX REPLACE "^.*\\." "" format "${base}")
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  string(APPEND body "constexpr char Image${index}[] = \"${bytes}\";\n")
  string(APPEND table "    {\"${name}\", \"${format}\", {Image${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from treeapp/images by embed_images.cmake.
#include \"tulva_images.h\"

namespace TULVA::treeapp {
namespace {
${body}
constexpr EmbeddedImage Images[] = {
${table}};
}  // namespace

std::span<const EmbeddedImage> EmbeddedImages() { return Images; }

}  // namespace TULVA::treeapp
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
