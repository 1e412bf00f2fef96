# The flags Debian builds its packages with, for the package build (the "package" preset):
# dpkg-buildflags with every hardening feature (stack protector, _FORTIFY_SOURCE, full RELRO and
# -z now, PIE) and the build folder mapped out of the binaries and their debugging information.
option(MENU_DEBIAN_BUILD_FLAGS "Build with the flags dpkg-buildflags gives (hardening=+all)" OFF)
if(NOT MENU_DEBIAN_BUILD_FLAGS)
  return()
endif()
find_program(MENU_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # Run from the source folder: the reproducible-build feature maps the folder it runs in to ".".
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${MENU_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} fallo")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(MENU_DEBIAN_${kind} ${flags})
endforeach()
add_compile_options(${MENU_DEBIAN_CPPFLAGS} ${MENU_DEBIAN_CXXFLAGS})
# Whatever dpkg-buildflags maps, the sources are "." in the binaries; a build folder outside them
# is mapped too.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE menu_build_inside)
if(NOT menu_build_inside)
  add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
add_link_options(${MENU_DEBIAN_LDFLAGS})
message(STATUS "Opciones de Debian: ${MENU_DEBIAN_CPPFLAGS} ${MENU_DEBIAN_CXXFLAGS} ${MENU_DEBIAN_LDFLAGS}")
