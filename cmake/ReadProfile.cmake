# Reads and checks the product profile: generated/profile_values.h (the
# compile-time constants) and the PROFILE_* variables the build needs. A
# profile that cannot be built from stops configure with the generator's
# one sentence, which names the key.
#
# Included by the top-level CMakeLists.txt; also runs on its own, for the
# profile checks' test, without configuring a build:
#   cmake -DINSTALLER_PROFILE=FILE -DGENERATED_DIR=DIR [-DINSTALLER_RELEASE=ON]
#         [-DINSTALLER_PLATFORM=linux|windows] -P cmake/ReadProfile.cmake
get_filename_component(_profile_source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(NOT INSTALLER_PYTHON)
  find_program(INSTALLER_PYTHON python3 REQUIRED)
endif()
if(NOT INSTALLER_PLATFORM)
  set(INSTALLER_PLATFORM linux)
endif()
file(MAKE_DIRECTORY ${GENERATED_DIR})
set(_profile_release)
if(INSTALLER_RELEASE)
  set(_profile_release --release)
endif()
execute_process(
  COMMAND ${INSTALLER_PYTHON} ${_profile_source}/scripts/gen_profile.py ${_profile_release}
          ${INSTALLER_PROFILE} ${INSTALLER_PLATFORM}
          ${GENERATED_DIR}/profile_values.h.new ${GENERATED_DIR}/profile_values.cmake
  RESULT_VARIABLE _profile_rc ERROR_VARIABLE _profile_error ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT _profile_rc EQUAL 0)
  # The generator's sentence is the whole message: nothing to add to it.
  message(FATAL_ERROR "${_profile_error}")
endif()
# Touched only when the values change: everything that includes it would
# otherwise be rebuilt after every configure.
file(COPY_FILE ${GENERATED_DIR}/profile_values.h.new ${GENERATED_DIR}/profile_values.h
     ONLY_IF_DIFFERENT)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${INSTALLER_PROFILE} ${_profile_source}/scripts/gen_profile.py)
endif()
include(${GENERATED_DIR}/profile_values.cmake)
