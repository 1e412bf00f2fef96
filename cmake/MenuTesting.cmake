# Whether this build runs under the thread sanitizer: Debian's Qt is not built with it, so the
# tests that show Qt widgets do not run there.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  set(MENU_UNDER_TSAN ON)
else()
  set(MENU_UNDER_TSAN OFF)
endif()

# menu_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable, its cases discovered
# when the tests run (not at build time, so sanitized builds need no extra environment).
function(menu_add_test)
  if(NOT MENU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120)
endfunction()

# menu_add_checks(): the current folder's tests/ when the tests are built. Benchmarks live under
# bench/, above every room they measure.
function(menu_add_checks)
  if(MENU_BUILD_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()
