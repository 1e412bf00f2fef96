# Installation, the Debian packages, and the package configuration that lets another host link
# the runtime and load the module.
#
#   cmake --install <build> --prefix <dir>      the suite under <dir>
#   (cd <build> && cpack -G DEB)                three packages, under /usr:
#     sistema-evaluacion            the system without a screen: host, module, siblings, terminal
#     sistema-evaluacion-escritorio the desktop: the Qt display, the desktop module, KoPRE.exe's window
#     sistema-evaluacion-dev        headers, package configuration, pkg-config file, library links
#
# Layout under the prefix, which the host looks in when it runs from there:
#   bin/evaluacion                               the host
#   lib/sistema-evaluacion/                      the runtime, the class library, the modules, KoPRE.exe
#   share/sistema-evaluacion/suite.ini           the package's default settings
#   share/sistema-evaluacion/demo/               the demonstration settings, used only when named
#   include/sistema-evaluacion/                  the runtime's, the class library's and the suite's headers
#   lib/cmake/SistemaEvaluacion/, lib/pkgconfig/ find_package(SistemaEvaluacion), pkg-config
#   share/applications, share/icons, share/man   the launcher, its icon, the manual page
#   share/bash-completion/completions/           the completion of the host's options
#   share/doc/sistema-evaluacion/                copyright, changelog, the script and JSON reference
# and the machine's settings, policy and users file in etc/sistema-evaluacion/ beside the prefix
# when it is a usr folder (/usr: /etc), else under it.

set(SE_VERSION ${PROJECT_VERSION})
set(SE_SOVERSION ${PROJECT_VERSION_MAJOR})
set(SE_LIBDIR lib/sistema-evaluacion)
set(SE_DATADIR share/sistema-evaluacion)
set(SE_SETTINGSDIR ${SE_DATADIR}/demo)
set(SE_INCLUDEDIR include/sistema-evaluacion)
set(SE_CMAKEDIR lib/cmake/SistemaEvaluacion)
set(SE_DOCDIR share/doc/sistema-evaluacion)

# The shared libraries: the runtime and the class library that every module links, the modules
# the host loads, and the desktop's. Each finds the others beside itself; the runtime links none of
# them and carries no run path. What other binaries link carries a versioned name
# (libruntime.so.1); the modules loaded by name (libTULVA.so, the desktop's) and the Qt display,
# which only the desktop module links, do not (a versioned library in the desktop package would
# make CPack give it ldconfig scripts for a private folder). Only the
# libraries another host may link have their unversioned link, in the -dev package.
set(SE_LIBRARIES runtime classlib RD71 WOX71 DUNF SENT8 KEB PIRDA MIZ TULVA qtdisplay host_desktop kopre_ventana)
set(SE_LEAF_LIBRARIES runtime)
set(SE_DESKTOP_LIBRARIES qtdisplay host_desktop kopre_ventana)
set(SE_PUBLIC_LIBRARIES runtime classlib RD71)
foreach(library IN LISTS SE_LIBRARIES)
  if(NOT TARGET ${library})
    continue()
  endif()
  get_target_property(type ${library} TYPE)
  if(NOT (type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY"))
    continue()
  endif()
  if(NOT library IN_LIST SE_LEAF_LIBRARIES)
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  set(component headless)
  if(library IN_LIST SE_DESKTOP_LIBRARIES)
    set(component desktop)
  endif()
  if(type STREQUAL "SHARED_LIBRARY" AND NOT library STREQUAL "TULVA" AND NOT library IN_LIST SE_DESKTOP_LIBRARIES)
    set_target_properties(${library} PROPERTIES SOVERSION ${SE_SOVERSION})
    if(library IN_LIST SE_PUBLIC_LIBRARIES)
      install(TARGETS ${library} LIBRARY DESTINATION ${SE_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT dev)
    else()
      install(TARGETS ${library} LIBRARY DESTINATION ${SE_LIBDIR} COMPONENT ${component} NAMELINK_SKIP)
    endif()
  else()
    install(TARGETS ${library} LIBRARY DESTINATION ${SE_LIBDIR} COMPONENT ${component})
  endif()
endforeach()

# The host finds its libraries, its modules and its settings from where it is.
if(TARGET evaluacion)
  set_target_properties(evaluacion PROPERTIES INSTALL_RPATH "$ORIGIN/../${SE_LIBDIR}")
  install(TARGETS evaluacion RUNTIME DESTINATION bin COMPONENT headless)
endif()
# The menu starts the administration program from the suite's program folder, the modules' own.
# It links none of the suite's libraries and no Qt: its window is the desktop package's module.
if(TARGET kopre)
  install(TARGETS kopre RUNTIME DESTINATION ${SE_LIBDIR} COMPONENT headless)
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
          DESTINATION ${SE_SETTINGSDIR} COMPONENT headless PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The package's defaults, and the machine's settings and policy. The machine's users file is not
# shipped: the package's configure step creates it empty, for root and the group
# sistema-evaluacion (packaging/postinst).
install(FILES ${SE_PACKAGING_SOURCE}/suite.ini DESTINATION ${SE_DATADIR} COMPONENT headless)
install(CODE "set(SE_MACHINE_SOURCE \"${SE_PACKAGING_SOURCE}\")" COMPONENT headless)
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
]=] COMPONENT headless)

# The launcher, its icon, the manual page and the package's documents, compressed as Debian
# keeps them.
# The manual page carries the build's version and the date of the changelog's latest entry.
file(STRINGS ${SE_PACKAGING_SOURCE}/changelog SE_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT SE_CHANGELOG_TRAILER MATCHES ",  *([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: falta la fecha de la ultima entrada")
endif()
set(SE_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND SE_MONTHS ${CMAKE_MATCH_2} SE_MONTH)
math(EXPR SE_MONTH "${SE_MONTH} + 1")
math(EXPR SE_DAY "${CMAKE_MATCH_1}")
string(LENGTH "${SE_MONTH}" length)
if(length EQUAL 1)
  set(SE_MONTH "0${SE_MONTH}")
endif()
string(LENGTH "${SE_DAY}" length)
if(length EQUAL 1)
  set(SE_DAY "0${SE_DAY}")
endif()
set(SE_MANUAL_DATE "${CMAKE_MATCH_3}-${SE_MONTH}-${SE_DAY}")
configure_file(${SE_PACKAGING_SOURCE}/evaluacion.1.in ${SE_CONFIG_DIR}/evaluacion.1 @ONLY)
configure_file(${SE_PACKAGING_SOURCE}/changelog ${SE_CONFIG_DIR}/changelog COPYONLY)

find_program(SE_GZIP gzip REQUIRED)
set(SE_COMPRESSED)
foreach(pair "evaluacion.1;evaluacion.1.gz" "changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${SE_CONFIG_DIR}/${target}
                     COMMAND ${SE_GZIP} -9nc ${SE_CONFIG_DIR}/${source} > ${SE_CONFIG_DIR}/${target}
                     DEPENDS ${SE_CONFIG_DIR}/${source} VERBATIM)
  list(APPEND SE_COMPRESSED ${SE_CONFIG_DIR}/${target})
endforeach()
add_custom_target(package_documents ALL DEPENDS ${SE_COMPRESSED})
install(FILES ${SE_PACKAGING_SOURCE}/evaluacion.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES ${SE_PACKAGING_SOURCE}/evaluacion.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT desktop)
install(FILES ${SE_PACKAGING_SOURCE}/escritorio.lintian-overrides DESTINATION share/lintian/overrides
        RENAME sistema-evaluacion-escritorio COMPONENT desktop)
install(FILES ${SE_CONFIG_DIR}/evaluacion.1.gz DESTINATION share/man/man1 COMPONENT headless)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/evaluacion.bash-completion DESTINATION share/bash-completion/completions
        RENAME evaluacion COMPONENT headless)
# The reference that the manual page names: the options, the script language, the JSON lines and
# their schema.
install(FILES ${PROJECT_SOURCE_DIR}/docs/host.md ${PROJECT_SOURCE_DIR}/docs/json-lines.schema.json
        DESTINATION ${SE_DOCDIR} COMPONENT headless)
foreach(component headless desktop dev)
  set(doc ${SE_DOCDIR})
  if(component STREQUAL "desktop")
    set(doc share/doc/sistema-evaluacion-escritorio)
  elseif(component STREQUAL "dev")
    set(doc share/doc/sistema-evaluacion-dev)
  endif()
  install(FILES ${SE_PACKAGING_SOURCE}/copyright ${SE_CONFIG_DIR}/changelog.gz DESTINATION ${doc} COMPONENT ${component})
endforeach()

# Headers for another host.
foreach(part runtime classlib suite)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${part}/include/ DESTINATION ${SE_INCLUDEDIR} COMPONENT dev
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
# The libraries live in the suite's private folder; whatever links them is given a run path to it,
# so a program built against them runs without one of its own.
include(CMakeFindDependencyMacro)
find_dependency(Threads)

get_filename_component(_se_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(SistemaEvaluacion_MODULE_DIR "${_se_prefix}/@SE_LIBDIR@")
set(SistemaEvaluacion_MODULE "${SistemaEvaluacion_MODULE_DIR}/libTULVA.so")
set(SistemaEvaluacion_SETTINGS_DIR "${_se_prefix}/@SE_SETTINGSDIR@")
set(SistemaEvaluacion_INCLUDE_DIR "${_se_prefix}/@SE_INCLUDEDIR@")

foreach(_se_library runtime classlib RD71)
  if(NOT EXISTS "${SistemaEvaluacion_MODULE_DIR}/lib${_se_library}.so.@SE_SOVERSION@")
    set(SistemaEvaluacion_FOUND FALSE)
    set(SistemaEvaluacion_NOT_FOUND_MESSAGE "falta ${SistemaEvaluacion_MODULE_DIR}/lib${_se_library}.so")
    return()
  endif()
endforeach()

if(NOT TARGET SistemaEvaluacion::runtime)
  add_library(SistemaEvaluacion::runtime SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::runtime PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libruntime.so.@SE_SOVERSION@"
    IMPORTED_SONAME "libruntime.so.@SE_SOVERSION@"
    INTERFACE_INCLUDE_DIRECTORIES "${SistemaEvaluacion_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES Threads::Threads
    INTERFACE_LINK_OPTIONS "LINKER:-rpath,${SistemaEvaluacion_MODULE_DIR}")
  add_library(SistemaEvaluacion::classlib SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::classlib PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libclasslib.so.@SE_SOVERSION@"
    IMPORTED_SONAME "libclasslib.so.@SE_SOVERSION@"
    INTERFACE_LINK_LIBRARIES SistemaEvaluacion::runtime)
  add_library(SistemaEvaluacion::RD71 SHARED IMPORTED)
  set_target_properties(SistemaEvaluacion::RD71 PROPERTIES
    IMPORTED_LOCATION "${SistemaEvaluacion_MODULE_DIR}/libRD71.so.@SE_SOVERSION@"
    IMPORTED_SONAME "libRD71.so.@SE_SOVERSION@"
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
        DESTINATION ${SE_CMAKEDIR} COMPONENT dev)

# The same for pkg-config, found wherever the prefix is, in the architecture's folder.
set(SE_PKGCONFIGDIR lib/pkgconfig)
set(SE_PKGCONFIG_PREFIX "\${pcfiledir}/../..")
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SE_PKGCONFIGDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
  set(SE_PKGCONFIG_PREFIX "\${pcfiledir}/../../..")
endif()
file(CONFIGURE OUTPUT ${SE_CONFIG_DIR}/sistema-evaluacion.pc @ONLY CONTENT [=[
prefix=@SE_PKGCONFIG_PREFIX@
libdir=${prefix}/@SE_LIBDIR@
includedir=${prefix}/@SE_INCLUDEDIR@
moduledir=${libdir}
module=${libdir}/libTULVA.so
settingsdir=${prefix}/@SE_SETTINGSDIR@

Name: sistema-evaluacion
Description: El runtime, la biblioteca de clases y el modulo de datos de la suite, para otro anfitrion
Version: @SE_VERSION@
Cflags: -I${includedir} -pthread
Libs: -L${libdir} -Wl,-rpath,${libdir} -lRD71 -lclasslib -lruntime -pthread -ldl
]=])
install(FILES ${SE_CONFIG_DIR}/sistema-evaluacion.pc DESTINATION ${SE_PKGCONFIGDIR} COMPONENT dev)

# The Debian packages, one per component. dpkg-shlibdeps gives each the libraries its binaries
# need; by hand only what it cannot see: the packages of the suite itself, Qt's platform plugins
# and images (loaded at run time), Qt's Spanish texts, and adduser for the configure step.
set(CPACK_PACKAGE_NAME sistema-evaluacion)
set(CPACK_PACKAGE_VERSION ${SE_VERSION})
set(CPACK_PACKAGE_VENDOR "Sistema de Evaluacion")
set(CPACK_PACKAGE_CONTACT "Sistema de Evaluacion <mantenimiento@sistema-evaluacion.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless desktop dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# Stripped binaries; their debugging information goes into <package>-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebugPackage.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(se_exact "(= ${SE_VERSION})")

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME sistema-evaluacion)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_HEADLESS_DESCRIPTION "Menu del area de evaluacion de la suite de recursos humanos
El menu Sistema de Evaluacion (modulo TULVA), su programa anfitrion
evaluacion con sus modos de terminal y sin pantalla, los modulos de la
suite, el programa de administracion KoPRE.exe y una configuracion de
demostracion que solo se usa si se nombra. No necesita pantalla: el
escritorio esta en sistema-evaluacion-escritorio.")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SUGGESTS "sistema-evaluacion-escritorio")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA
    ${SE_PACKAGING_SOURCE}/postinst ${SE_PACKAGING_SOURCE}/postrm ${SE_CONFIG_DIR}/conffiles)
file(WRITE ${SE_CONFIG_DIR}/conffiles "/etc/sistema-evaluacion/suite.ini\n/etc/sistema-evaluacion/seguridad.ini\n")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME sistema-evaluacion-escritorio)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "Escritorio del menu del area de evaluacion
La pantalla Qt del menu Sistema de Evaluacion: el dialogo de acceso, el
marco, las ventanas de cada hilo, la ventana del programa de
administracion KoPRE.exe, el lanzador y su icono.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "sistema-evaluacion ${se_exact}, qt6-qpa-plugins (>= 6.4), libqt6svg6 (>= 6.4), qt6-translations-l10n (>= 6.4)")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME sistema-evaluacion-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Archivos para compilar otro anfitrion de la suite de evaluacion
Las cabeceras del runtime, de la biblioteca de clases y de la suite, la
configuracion de paquete de CMake (find_package(SistemaEvaluacion)) y el
archivo de pkg-config sistema-evaluacion.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "sistema-evaluacion ${se_exact}")
set(CPACK_GENERATOR DEB)
include(CPack)
