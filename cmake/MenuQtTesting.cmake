# menu_add_qt_test(NAME name SOURCES ... LIBS ... [RUNS_UNDER_TSAN]): one GoogleTest executable of
# Qt, with the one main of the Qt tests (testsupport/qt), its cases discovered when the tests run,
# labelled `qt` and offscreen.
#
# Debian's Qt is not built with the thread sanitizer, so it cannot see Qt's own locking: the
# threads of Qt's pool (fonts, images) that widgets start report races inside Qt. Under that
# sanitizer a Qt test is built but not run, unless it shows no widget (RUNS_UNDER_TSAN); the
# address sanitizer runs them all.
function(menu_add_qt_test)
  if(NOT MENU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "RUNS_UNDER_TSAN" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/qt/qt_test_main.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} runtime Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock
                        Threads::Threads)
  if(MENU_UNDER_TSAN AND NOT T_RUNS_UNDER_TSAN)
    return()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120 LABELS qt ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
