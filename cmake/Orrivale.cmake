# Helpers shared by every area of the build.

# Fixtures are built by the tests at run time under one scratch root per test executable. The
# collector leaves working directories under /tmp out on purpose, so the root must not lie there even
# when the build tree does (a clone under /tmp): then it moves to /var/tmp, which, like the build
# tree, stays reachable for the tests that drop to an unprivileged user.
string(SHA256 _orr_tree_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_orr_tree_hash}" 0 12 _orr_tree_hash)
if(CMAKE_BINARY_DIR MATCHES "^/tmp(/|$)")
  set(ORR_TEST_SCRATCH_ROOT "/var/tmp/orrivale-test-scratch/${_orr_tree_hash}")
else()
  set(ORR_TEST_SCRATCH_ROOT "${CMAKE_BINARY_DIR}/test-scratch")
endif()

# orr_require(<target> <folder>)
# In a partial build (ORRIVALE_AREAS) an area or test folder adds the areas it builds on that the
# build left out; in a full build every target exists already and this does nothing.
macro(orr_require target folder)
  if(NOT TARGET ${target})
    add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
  endif()
endmacro()

# orr_add_test(<name> LABEL <unit|proc|x11> SOURCES ... LIBS ...)
# A GoogleTest executable registered with CTest under one label.
function(orr_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ORR_TEST_SCRATCH=${ORR_TEST_SCRATCH_ROOT}/${name}")
endfunction()
