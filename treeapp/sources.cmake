# The menu window's sources, compiled into the module TULVA (module/CMakeLists.txt), and the step
# that embeds its images.
set(TULVA_TREEAPP_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB TULVA_TREEAPP_IMAGES CONFIGURE_DEPENDS ${TULVA_TREEAPP_DIR}/images/*.svg ${TULVA_TREEAPP_DIR}/images/*.png)
set(TULVA_TREEAPP_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/treeapp_generated)
add_custom_command(
  OUTPUT ${TULVA_TREEAPP_GENERATED}/tulva_images.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TULVA_TREEAPP_GENERATED}
  COMMAND ${CMAKE_COMMAND} "-DIMAGES=${TULVA_TREEAPP_IMAGES}" -DOUTPUT=${TULVA_TREEAPP_GENERATED}/tulva_images.cpp
          -P ${TULVA_TREEAPP_DIR}/embed_images.cmake
  DEPENDS ${TULVA_TREEAPP_IMAGES} ${TULVA_TREEAPP_DIR}/embed_images.cmake
  COMMENT "Embedding the menu's images"
  VERBATIM)
set(TULVA_TREEAPP_SOURCES
    ${TULVA_TREEAPP_DIR}/src/catalogue.cpp
    ${TULVA_TREEAPP_DIR}/src/images.cpp
    ${TULVA_TREEAPP_DIR}/src/launcher.cpp
    ${TULVA_TREEAPP_DIR}/src/search.cpp
    ${TULVA_TREEAPP_DIR}/src/tree_events.cpp
    ${TULVA_TREEAPP_DIR}/src/tree_shape.cpp
    ${TULVA_TREEAPP_DIR}/src/tree_window.cpp
    ${TULVA_TREEAPP_DIR}/src/treeapp.cpp
    ${TULVA_TREEAPP_DIR}/src/window_layout.cpp)
set(TULVA_TREEAPP_INCLUDE ${TULVA_TREEAPP_DIR}/include ${TULVA_TREEAPP_DIR}/src)
# The embedded images as objects of their own, so that targets of other folders can take them.
add_library(tulva_images OBJECT ${TULVA_TREEAPP_GENERATED}/tulva_images.cpp)
target_include_directories(tulva_images PRIVATE ${TULVA_TREEAPP_DIR}/src)
set(TULVA_TREEAPP_OBJECTS $<TARGET_OBJECTS:tulva_images>)
