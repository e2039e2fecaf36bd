# installer_library(NAME SOURCES a.cpp b_PLATFORM.cpp ... [LIBS ...])
# A static library of the program. "_PLATFORM" in a source name becomes
# "_win" or "_posix", so each folder lists its platform files once.
if(WIN32)
  set(INSTALLER_PLATFORM_SUFFIX _win)
else()
  set(INSTALLER_PLATFORM_SUFFIX _posix)
endif()

function(installer_platform_sources out)
  set(result)
  foreach(src ${ARGN})
    string(REPLACE "_PLATFORM" "${INSTALLER_PLATFORM_SUFFIX}" src "${src}")
    list(APPEND result ${src})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(installer_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  installer_platform_sources(srcs ${ARG_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# installer_test(NAME SOURCES ... LIBS ...): one GoogleTest program, run as
# one CTest test (under wine64 for the Windows build, through the emulator)
# in a user environment of its own (tests/test_main.cpp).
function(installer_test name)
  if(INSTALLER_HOST_CHECKS_ONLY)  # a build whose programs this machine cannot run
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  installer_platform_sources(srcs ${ARG_SOURCES})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_resources test_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "INSTALLER_SOURCE_DIR=${PROJECT_SOURCE_DIR};INSTALLER_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  installer_isolate_test(${name})
endfunction()

# installer_loopback_test(NAME TARGET [RUNNER_ARGUMENT ...]): runs TARGET
# with the loopback servers started around it by
# tests/servers/run_with_servers.py (under wine64 for the Windows build).
# Linux: servers and program in a network namespace of their own. (Wine's
# sockets are made by its server, outside any namespace of ours.)
function(installer_loopback_test name target)
  set(runner ${INSTALLER_PYTHON} ${PROJECT_SOURCE_DIR}/tests/servers/run_with_servers.py
      --sign-text ${PROFILE_SIGN_TEXT} ${ARGN})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${name} COMMAND ${runner} --windows-paths -- ${CMAKE_CROSSCOMPILING_EMULATOR}
             $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${name} COMMAND ${runner} --private-network -- $<TARGET_FILE:${target}>)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "INSTALLER_SOURCE_DIR=${PROJECT_SOURCE_DIR};INSTALLER_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# installer_isolate_test(NAME): the test keeps its user state inside the
# build tree: HOME, the XDG folders and TMPDIR in test-env/home, a Wine
# prefix of its own in test-env/wine/NAME (copied from the build tree's
# template by cmake/wine-run.sh), made fresh for each ctest run by the
# fixture "test_environment" (cmake/test_env.py). A second call changes
# nothing.
function(installer_isolate_test test)
  set(home ${PROJECT_BINARY_DIR}/test-env/home)
  set(env HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
      XDG_CACHE_HOME=${home}/.cache XDG_RUNTIME_DIR=${home}/run)
  if(WIN32)
    # Wine keeps its temporary files in the prefix; a TMPDIR of ours broke
    # the Windows end-to-end runs.
    list(APPEND env WINEPREFIX=${PROJECT_BINARY_DIR}/test-env/wine/${test}
         INSTALLER_WINE_TEMPLATE=${PROJECT_BINARY_DIR}/test-env/wine-template)
  else()
    list(APPEND env TMPDIR=${home}/tmp)
  endif()
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address" AND NOT INSTALLER_FUZZ)
    # The sanitizers' settings travel with the tests, so a plain ctest in a
    # sanitized tree judges as its test preset does. Leaks are judged by
    # each program at exit (tests/leak_judge.c): the GUI libraries' own
    # pass, ours fail; it needs whole stacks that name each frame's module.
    list(APPEND env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt:leak_check_at_exit=0:fast_unwind_on_malloc=0:stack_trace_format='    #%n %p %F %L <<%m>>'"
         UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  endif()
  get_test_property(${test} ENVIRONMENT current)
  if(NOT "HOME=${home}" IN_LIST current)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
  endif()
  get_test_property(${test} FIXTURES_REQUIRED fixtures)
  if(NOT "test_environment" IN_LIST fixtures)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED test_environment)
  endif()
endfunction()

# installer_isolate_tests(): installer_isolate_test for every test the
# calling directory has added so far; the last line of each such directory.
function(installer_isolate_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    if(NOT test MATCHES "^test_environment_")
      installer_isolate_test(${test})
    endif()
  endforeach()
endfunction()

# installer_quick_leak_stacks(TEST): in a sanitized tree, TEST's programs
# record their allocations' stacks by frame pointers, not whole. For tests
# whose programs load no GUI library: only whole stacks can show a leak to
# be the GUI libraries' own (tests/leak_judge.c), and unwinding each of
# their many allocations whole makes them several times slower. Listing a
# test wrongly never hides a leak of ours: a stack cut short always fails.
function(installer_quick_leak_stacks test)
  get_test_property(${test} ENVIRONMENT env)
  list(TRANSFORM env REPLACE ":fast_unwind_on_malloc=0" "")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
endfunction()
