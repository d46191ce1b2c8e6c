# Helpers shared by every folder: one static library per subsystem, warnings as
# errors in our own code only, and test / fuzz targets wired into CTest.

function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                         -Wno-error=deprecated-declarations)
  # GCC 12 reports false overlaps in std::string concatenation at -O2 and above
  # (its bug 105651); keep the warning visible but not fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  else()
    # The suite's GCC build is the warnings gate. Clang (the fuzz build) has
    # diagnostics GCC lacks; it shows them, but one of them must never stop a
    # fuzz campaign from building.
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

# corvane_library(NAME corvane_x SOURCES ... DEPS ...)
function(corvane_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} Threads::Threads)
  corvane_warnings(${ARG_NAME})
endfunction()

# corvane_test(NAME test_x SOURCES ... DEPS ... [LABELS ...])
function(corvane_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  corvane_warnings(${ARG_NAME})
  include(GoogleTest)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()

# corvane_fuzz(NAME fuzz_x SOURCE f.cpp DEPS ... CORPUS dir)
# With CORVANE_FUZZ (clang) the target is a libFuzzer binary. Otherwise it is
# built with a small driver that replays every file of its seed corpus, so the
# ordinary test run keeps each fuzz entry point compiling and crash-free.
function(corvane_fuzz)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;CORPUS" "DEPS" ${ARGN})
  if(CORVANE_FUZZ)
    add_executable(${ARG_NAME} ${ARG_SOURCE})
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${ARG_NAME} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${ARG_NAME}.replay COMMAND ${ARG_NAME} ${ARG_CORPUS})
    set_tests_properties(${ARG_NAME}.replay PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  corvane_warnings(${ARG_NAME})
endfunction()
