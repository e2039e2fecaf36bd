# Cross-build for Windows with mingw-w64's posix-thread compilers.
# MINGW_ARCH (x86_64 or i686) comes from the preset; the third-party
# libraries come from the cache that scripts/build-mingw-deps.sh fills.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT MINGW_ARCH)
  set(MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(_triplet ${MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

if(DEFINED ENV{INSTALLER_DEPS_CACHE})
  set(_cache $ENV{INSTALLER_DEPS_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_cache $ENV{XDG_CACHE_HOME}/tazel-installer-deps)
else()
  set(_cache $ENV{HOME}/.cache/tazel-installer-deps)
endif()
set(MINGW_DEPS_PREFIX ${_cache}/${_triplet} CACHE PATH "mingw-built third-party libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${MINGW_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
