# Installation, the Debian package, and the package configuration that lets another host link
# the runtime and load the module.
#
#   cmake --install <build> --prefix <dir>      the suite under <dir>
#   (cd <build> && cpack -G DEB)                sistema-evaluacion_<version>_<arch>.deb, under /usr
#
# Layout under the prefix, which the host looks in when it runs from there:
#   bin/evaluacion                               the host
#   lib/sistema-evaluacion/                      the runtime, the class library, the modules, KoPRE.exe
#   share/sistema-evaluacion/settings/           the demonstration settings
#   include/sistema-evaluacion/                  the runtime's, the class library's and the suite's headers
#   lib/cmake/SistemaEvaluacion/                 find_package(SistemaEvaluacion)

set(SE_VERSION 1.0.0)
set(SE_LIBDIR lib/sistema-evaluacion)
set(SE_SETTINGSDIR share/sistema-evaluacion/settings)
set(SE_INCLUDEDIR include/sistema-evaluacion)
set(SE_CMAKEDIR lib/cmake/SistemaEvaluacion)

# The shared libraries: the runtime and the class library that every module links, the modules
# the host loads, and the desktop display when it is a library of its own. Each finds the others
# beside itself.
set(SE_LIBRARIES runtime classlib RD71 WOX71 DUNF SENT8 KEB PIRDA MIZ TULVA qtdisplay)
foreach(library IN LISTS SE_LIBRARIES)
  if(NOT TARGET ${library})
    continue()
  endif()
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${SE_LIBDIR})
  endif()
endforeach()

# The host finds its libraries, its modules and its settings from where it is.
if(TARGET evaluacion)
  set_target_properties(evaluacion PROPERTIES INSTALL_RPATH "$ORIGIN/../${SE_LIBDIR}")
  install(TARGETS evaluacion RUNTIME DESTINATION bin)
endif()
# The menu starts the administration program from the suite's program folder, the modules' own.
if(TARGET kopre)
  set_target_properties(kopre PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS kopre RUNTIME DESTINATION ${SE_LIBDIR})
endif()

# The demonstration settings. The users file holds only salted hashes; every user of the machine
# must read it to log in, and nobody but its owner may write it.
set(SE_SETTINGS_SOURCE ${PROJECT_SOURCE_DIR}/host/settings)
if(EXISTS ${SE_SETTINGS_SOURCE})
  install(DIRECTORY ${SE_SETTINGS_SOURCE}/ DESTINATION ${SE_SETTINGSDIR}
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Headers for another host.
foreach(part runtime classlib suite)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${part}/include/ DESTINATION ${SE_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h")
endforeach()

# The package configuration: imported targets for the runtime, the class library and the data
# module, the suite's headers, and where the module and the settings are.
set(SE_CONFIG_DIR ${PROJECT_BINARY_DIR}/packaging)
file(CONFIGURE OUTPUT ${SE_CONFIG_DIR}/SistemaEvaluacionConfig.cmake @ONLY CONTENT [=[
# find_package(SistemaEvaluacion) for a host of the suite. It gives
#   SistemaEvaluacion::runtime    the runtime library and its headers
#   SistemaEvaluacion::classlib   the class library (error manager, settings, window procedures)
#   SistemaEvaluacion::RD71       the data module (the suite's shared variables)
#   SistemaEvaluacion::suite      all three with the suite's headers (suite/data.h, ...)
#   SistemaEvaluacion_MODULE_DIR      the folder of the modules and of KoPRE.exe
#   SistemaEvaluacion_MODULE          the module to load (libTULVA.so) with dlopen
#   SistemaEvaluacion_SETTINGS_DIR    the demonstration settings
include(CMakeFindDependencyMacro)
find_dependency(Threads)

get_filename_component(_se_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(SistemaEvaluacion_MODULE_DIR "${_se_prefix}/@SE_LIBDIR@")
set(SistemaEvaluacion_MODULE "${SistemaEvaluacion_MODULE_DIR}/libTULVA.so")
set(SistemaEvaluacion_SETTINGS_DIR "${_se_prefix}/@SE_SETTINGSDIR@")
set(SistemaEvaluacion_INCLUDE_DIR "${_se_prefix}/@SE_INCLUDEDIR@")

foreach(_se_library runtime classlib RD71)
  if(NOT EXISTS "${SistemaEvaluacion_MODULE_DIR}/lib${_se_library}.so")
    set(SistemaEvaluacion_FOUND FALSE)
    set(SistemaEvaluacion_NOT_FOUND_MESSAGE "falta ${SistemaEvaluacion_MODULE_DIR}/lib${_se_library}.so")
    return()
  endif()
endforeach()

if(NOT TARGET SistemaEvaluacion::runtime)
  add_library(SistemaEvaluacion::runtime SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::runtime PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libruntime.so"
    IMPORTED_NO_SONAME TRUE
    INTERFACE_INCLUDE_DIRECTORIES "${SistemaEvaluacion_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES Threads::Threads)
  add_library(SistemaEvaluacion::classlib SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::classlib PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libclasslib.so"
    IMPORTED_NO_SONAME TRUE
    INTERFACE_LINK_LIBRARIES SistemaEvaluacion::runtime)
  add_library(SistemaEvaluacion::RD71 SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::RD71 PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libRD71.so"
    IMPORTED_NO_SONAME TRUE
    INTERFACE_LINK_LIBRARIES SistemaEvaluacion::classlib)
  add_library(SistemaEvaluacion::suite INTERFACE IMPORTED)
  set_target_properties(SistemaEvaluacion::suite PROPERTIES
    INTERFACE_LINK_LIBRARIES "SistemaEvaluacion::RD71;${CMAKE_DL_LIBS}")
endif()
unset(_se_prefix)
unset(_se_library)
]=])
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${SE_CONFIG_DIR}/SistemaEvaluacionConfigVersion.cmake
                                 VERSION ${SE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${SE_CONFIG_DIR}/SistemaEvaluacionConfig.cmake ${SE_CONFIG_DIR}/SistemaEvaluacionConfigVersion.cmake
        DESTINATION ${SE_CMAKEDIR})

# The Debian package.
set(CPACK_PACKAGE_NAME sistema-evaluacion)
set(CPACK_PACKAGE_VERSION ${SE_VERSION})
set(CPACK_PACKAGE_VENDOR "Sistema de Evaluacion")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Menu del area de evaluacion de la suite de recursos humanos")
set(CPACK_PACKAGE_DESCRIPTION
    "El menu Sistema de Evaluacion (modulo TULVA), su programa anfitrion evaluacion, los modulos de la suite, el programa de administracion KoPRE.exe y la configuracion de demostracion.")
set(CPACK_PACKAGE_CONTACT "Sistema de Evaluacion <mantenimiento@sistema-evaluacion.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libsodium23 (>= 1.0.18), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libqt6svg6 (>= 6.4), libncursesw6 (>= 6.4), libtinfo6 (>= 6.4), ncurses-base")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)
