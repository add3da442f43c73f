# Test programs: one GoogleTest program per module, run through CTest.
#
# kestra_add_test(NAME name SOURCES ... [LIBS ...] [DISPLAY] [SAMPLES]
#                 [TIMEOUT seconds] [LABELS ...])
#   DISPLAY  runs the program under its own Xvfb server with Mesa llvmpipe
#            and SDL's dummy audio driver (scripts/run-with-display.sh), as
#            one test named after the program. Programs without it are
#            registered per case: <program>.<Suite>.<Case>.
#   SAMPLES  needs the generated sample recordings; they are made once by the
#            "samples" fixture and their folder is passed as KESTRA_SAMPLES_DIR.
#
# Each test program is built into build/tests/<name>/, which is its own
# program folder, so a test may place data files beside its program without
# disturbing other tests.

if(KESTRA_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

set(KESTRA_SAMPLES_DIR ${CMAKE_BINARY_DIR}/samples)
set(KESTRA_DISPLAY_WRAPPER ${CMAKE_SOURCE_DIR}/scripts/run-with-display.sh)
set(KESTRA_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/scripts/lsan-suppressions.txt)

# kestra_keep_libraries_loaded(target): in sanitizer builds the program
# never unloads a shared library (tests/harness/keep_libraries_loaded.cpp).
# LeakSanitizer needs the library behind each allocation at exit, and
# ThreadSanitizer stops the process when a library its suppressions name
# (the GL driver) is unloaded.
function(kestra_keep_libraries_loaded target)
  if(KESTRA_SANITIZE OR KESTRA_TSAN)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness/keep_libraries_loaded.cpp)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()

function(kestra_add_test)
  cmake_parse_arguments(ARG "DISPLAY;SAMPLES" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE kestra::gtest kestra::gtest_main kestra::gmock ${ARG_LIBS})
  set_target_properties(${ARG_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${ARG_NAME}
    BUILD_RPATH "${KESTRA_BIN_DIR}")
  kestra_keep_libraries_loaded(${ARG_NAME})
  target_compile_definitions(${ARG_NAME} PRIVATE
    KESTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRA_BIN_DIR="${KESTRA_BIN_DIR}"
    KESTRA_SAMPLES_DIR="${KESTRA_SAMPLES_DIR}")

  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(environment KESTRA_SAMPLES_DIR=${KESTRA_SAMPLES_DIR} KESTRA_MESSAGEBOX=stderr
                  LSAN_OPTIONS=suppressions=${KESTRA_LSAN_SUPPRESSIONS})
  set(labels display ${ARG_LABELS})
  if(ARG_SAMPLES)
    set(fixtures FIXTURES_REQUIRED samples)
  endif()

  if(ARG_DISPLAY)
    # One Xvfb for the whole program: one per case made the display tests
    # about five times slower. Cases are picked with --gtest_filter.
    add_test(NAME ${ARG_NAME} COMMAND ${KESTRA_DISPLAY_WRAPPER} $<TARGET_FILE:${ARG_NAME}>)
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}"
                         LABELS "${labels}" ${fixtures})
  else()
    # One test per case, named <program>.<Suite>.<Case>, so `ctest -R`
    # picks single cases and `ctest -R <program>` still picks them all. The
    # environment goes through env(1): list values do not survive the
    # discovered tests' properties. The cases of one program share its
    # program folder (snapshots, scratch files), so they never run at the
    # same time, as they never did in one process.
    set_target_properties(${ARG_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "env;${environment}")
    gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${timeout} ${fixtures} LABELS ${ARG_NAME} RESOURCE_LOCK ${ARG_NAME})
    if(ARG_LABELS)
      message(WARNING "${ARG_NAME}: LABELS apply to display tests only; its cases carry the label ${ARG_NAME}")
    endif()
  endif()
endfunction()
