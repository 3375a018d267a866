# Helpers shared by every area of the build.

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
    ENVIRONMENT "ORR_TEST_SCRATCH=${CMAKE_BINARY_DIR}/test-scratch/${name}")
endfunction()
