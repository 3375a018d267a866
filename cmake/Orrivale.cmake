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

set(ORR_TESTS_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include/orr_tests")
file(MAKE_DIRECTORY "${ORR_TESTS_INCLUDE_ROOT}")
file(CREATE_LINK "${CMAKE_SOURCE_DIR}/tests" "${ORR_TESTS_INCLUDE_ROOT}/tests" SYMBOLIC)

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
  # Test folders share fixtures as "tests/<folder>/<header>"; everything else they include comes
  # from the libraries they link.
  target_include_directories(${name} PRIVATE "${ORR_TESTS_INCLUDE_ROOT}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ORR_TEST_SCRATCH=${ORR_TEST_SCRATCH_ROOT}/${name}")
endfunction()

# orr_include_interface(<target> <prefix> [<folder>])
# The include interface of a library: its headers, and nothing else, as "<prefix>/<header>". The
# root is a folder of the build tree that holds one link, <prefix> -> <folder> (default: the
# calling folder), so an area that does not link <target> cannot include its headers and a
# layering that is broken fails to compile. Headers reach their neighbours the same way: a
# library's headers include only headers of the libraries it links publicly.
function(orr_include_interface target prefix)
  if(ARGC GREATER 2)
    set(folder "${ARGV2}")
  else()
    set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${prefix}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${folder}" "${root}/${prefix}" SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
