# Installation, the Debian package, and the package configuration that lets another host link
# the runtime and load the module.
#
#   cmake --install <build> --prefix <dir>      the suite under <dir>
#   (cd <build> && cpack -G DEB)                sistema-evaluacion_<version>_<arch>.deb, under /usr
#
# Layout under the prefix, which the host looks in when it runs from there:
#   bin/evaluacion                               the host
#   lib/sistema-evaluacion/                      the runtime, the class library, the modules, KoPRE.exe
#   share/sistema-evaluacion/suite.ini           the package's default settings
#   share/sistema-evaluacion/demo/               the demonstration settings, used only when named
#   include/sistema-evaluacion/                  the runtime's, the class library's and the suite's headers
#   lib/cmake/SistemaEvaluacion/                 find_package(SistemaEvaluacion)
#   share/applications, share/icons, share/man   the launcher, its icon, the manual page
#   share/doc/sistema-evaluacion/                copyright and changelog
# and the machine's settings, policy and users file in etc/sistema-evaluacion/ beside the prefix
# when it is a usr folder (/usr: /etc), else under it.

set(SE_VERSION 1.0.0)
set(SE_LIBDIR lib/sistema-evaluacion)
set(SE_DATADIR share/sistema-evaluacion)
set(SE_SETTINGSDIR ${SE_DATADIR}/demo)
set(SE_INCLUDEDIR include/sistema-evaluacion)
set(SE_CMAKEDIR lib/cmake/SistemaEvaluacion)

# The shared libraries: the runtime and the class library that every module links, the modules
# the host loads, and the desktop display when it is a library of its own. Each finds the others
# beside itself; the runtime links none of them and carries no run path.
set(SE_LIBRARIES runtime classlib RD71 WOX71 DUNF SENT8 KEB PIRDA MIZ TULVA qtdisplay host_desktop)
set(SE_LEAF_LIBRARIES runtime)
foreach(library IN LISTS SE_LIBRARIES)
  if(NOT TARGET ${library})
    continue()
  endif()
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    if(NOT library IN_LIST SE_LEAF_LIBRARIES)
      set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    install(TARGETS ${library} LIBRARY DESTINATION ${SE_LIBDIR})
  endif()
endforeach()

# The host finds its libraries, its modules and its settings from where it is.
if(TARGET evaluacion)
  set_target_properties(evaluacion PROPERTIES INSTALL_RPATH "$ORIGIN/../${SE_LIBDIR}")
  install(TARGETS evaluacion RUNTIME DESTINATION bin)
endif()
# The menu starts the administration program from the suite's program folder, the modules' own.
# It links none of the suite's libraries.
if(TARGET kopre)
  install(TARGETS kopre RUNTIME DESTINATION ${SE_LIBDIR})
endif()

# The demonstration settings, in a folder of their own that nothing uses unless it is named with
# --settings. Their help index goes to the user's data folder: the folder itself is read-only.
set(SE_SETTINGS_SOURCE ${PROJECT_SOURCE_DIR}/host/settings)
set(SE_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(SE_CONFIG_DIR ${PROJECT_BINARY_DIR}/packaging)
if(EXISTS ${SE_SETTINGS_SOURCE})
  file(READ ${SE_SETTINGS_SOURCE}/suite.ini SE_DEMO_SETTINGS)
  string(REGEX REPLACE "\n\\[Ayuda\\]\nIndice=[^\n]*\n" "\n" SE_DEMO_SETTINGS "${SE_DEMO_SETTINGS}")
  file(CONFIGURE OUTPUT ${SE_CONFIG_DIR}/demo/suite.ini CONTENT "${SE_DEMO_SETTINGS}" @ONLY)
  install(FILES ${SE_CONFIG_DIR}/demo/suite.ini ${SE_SETTINGS_SOURCE}/seguridad.ini ${SE_SETTINGS_SOURCE}/usuarios.txt
                ${SE_SETTINGS_SOURCE}/demo.script
          DESTINATION ${SE_SETTINGSDIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The package's defaults, and the machine's settings and policy. The machine's users file is not
# shipped: the package's configure step creates it empty, for root and the group
# sistema-evaluacion (packaging/postinst).
install(FILES ${SE_PACKAGING_SOURCE}/suite.ini DESTINATION ${SE_DATADIR})
install(CODE "set(SE_MACHINE_SOURCE \"${SE_PACKAGING_SOURCE}\")")
install(CODE [=[
  if(CMAKE_INSTALL_PREFIX MATCHES "(^|/)usr/?$")
    get_filename_component(_se_etc "${CMAKE_INSTALL_PREFIX}/../etc/sistema-evaluacion" ABSOLUTE)
  else()
    set(_se_etc "${CMAKE_INSTALL_PREFIX}/etc/sistema-evaluacion")
  endif()
  foreach(_se_file suite.ini seguridad.ini)
    file(INSTALL DESTINATION "${_se_etc}" TYPE FILE RENAME ${_se_file}
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${SE_MACHINE_SOURCE}/machine-${_se_file}")
  endforeach()
]=])

# The launcher, its icon, the manual page and the package's documents, compressed as Debian
# keeps them.
find_program(SE_GZIP gzip REQUIRED)
set(SE_COMPRESSED)
foreach(pair "evaluacion.1;evaluacion.1.gz" "changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${SE_CONFIG_DIR}/${target}
                     COMMAND ${SE_GZIP} -9nc ${SE_PACKAGING_SOURCE}/${source} > ${SE_CONFIG_DIR}/${target}
                     DEPENDS ${SE_PACKAGING_SOURCE}/${source} VERBATIM)
  list(APPEND SE_COMPRESSED ${SE_CONFIG_DIR}/${target})
endforeach()
add_custom_target(package_documents ALL DEPENDS ${SE_COMPRESSED})
install(FILES ${SE_PACKAGING_SOURCE}/evaluacion.desktop DESTINATION share/applications)
install(FILES ${SE_PACKAGING_SOURCE}/evaluacion.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${SE_CONFIG_DIR}/evaluacion.1.gz DESTINATION share/man/man1)
install(FILES ${SE_PACKAGING_SOURCE}/copyright ${SE_CONFIG_DIR}/changelog.gz DESTINATION share/doc/sistema-evaluacion)

# Headers for another host.
foreach(part runtime classlib suite)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${part}/include/ DESTINATION ${SE_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h")
endforeach()

# The package configuration: imported targets for the runtime, the class library and the data
# module, the suite's headers, and where the module and the settings are.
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
set(CPACK_PACKAGE_DESCRIPTION "El menu Sistema de Evaluacion (modulo TULVA), su programa anfitrion
evaluacion, los modulos de la suite, el programa de administracion KoPRE.exe
y una configuracion de demostracion que solo se usa si se nombra.")
set(CPACK_PACKAGE_CONTACT "Sistema de Evaluacion <mantenimiento@sistema-evaluacion.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Stripped binaries; their debugging information goes into sistema-evaluacion-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebugPackage.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${SE_PACKAGING_SOURCE}/postinst ${SE_PACKAGING_SOURCE}/postrm ${SE_CONFIG_DIR}/conffiles)
file(WRITE ${SE_CONFIG_DIR}/conffiles "/etc/sistema-evaluacion/suite.ini\n/etc/sistema-evaluacion/seguridad.ini\n")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libsodium23 (>= 1.0.18), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libqt6svg6 (>= 6.4), qt6-translations-l10n (>= 6.4), libncursesw6 (>= 6.4), libtinfo6 (>= 6.4), adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)
