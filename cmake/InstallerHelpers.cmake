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
# one CTest test (under wine64 for the Windows build, through the emulator).
function(installer_test name)
  if(INSTALLER_HOST_CHECKS_ONLY)  # a build whose programs this machine cannot run
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  installer_platform_sources(srcs ${ARG_SOURCES})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_resources deps::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "INSTALLER_SOURCE_DIR=${PROJECT_SOURCE_DIR};INSTALLER_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
