# Third-party libraries as imported targets, the same names on both platforms:
# deps::curl, deps::cares, deps::openssl (libcrypto, and on Windows libssl for libcurl),
# deps::zlib, deps::zstd (the decoder), deps::pugixml, deps::gtest, and on Linux deps::gtk and deps::gio. Linux uses Debian's packages; Windows the libraries that
# scripts/build-mingw-deps.sh built from Debian's sources.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)
  set(_p ${MINGW_DEPS_PREFIX})
  foreach(_lib ssl crypto cares curl z zstd pugixml)
    if(NOT EXISTS ${_p}/lib/lib${_lib}.a)
      message(FATAL_ERROR "lib${_lib}.a is missing from ${_p}: run scripts/setup.sh first")
    endif()
  endforeach()
  add_library(deps::openssl INTERFACE IMPORTED)
  target_link_libraries(deps::openssl INTERFACE ${_p}/lib/libssl.a ${_p}/lib/libcrypto.a
                        ws2_32 delayload::crypt32 delayload::bcrypt advapi32 user32)
  target_include_directories(deps::openssl INTERFACE ${_p}/include)
  add_library(deps::cares STATIC IMPORTED)
  set_target_properties(deps::cares PROPERTIES IMPORTED_LOCATION ${_p}/lib/libcares.a
    INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
    INTERFACE_COMPILE_DEFINITIONS CARES_STATICLIB
    INTERFACE_LINK_LIBRARIES "ws2_32;advapi32;delayload::iphlpapi")
  add_library(deps::curl STATIC IMPORTED)
  set_target_properties(deps::curl PROPERTIES IMPORTED_LOCATION ${_p}/lib/libcurl.a
    INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES
    "deps::cares;deps::openssl;ws2_32;delayload::crypt32;delayload::bcrypt;delayload::normaliz")
  # zlib is ours too, built for size (the toolchain's own is built for
  # speed, and the linker keeps every function of its objects).
  add_library(deps::zlib STATIC IMPORTED)
  set_target_properties(deps::zlib PROPERTIES IMPORTED_LOCATION ${_p}/lib/libz.a
    INTERFACE_INCLUDE_DIRECTORIES ${_p}/include)
  add_library(deps::zstd STATIC IMPORTED)
  set_target_properties(deps::zstd PROPERTIES IMPORTED_LOCATION ${_p}/lib/libzstd.a
    INTERFACE_INCLUDE_DIRECTORIES ${_p}/include)
  add_library(deps::pugixml STATIC IMPORTED)
  set_target_properties(deps::pugixml PROPERTIES IMPORTED_LOCATION ${_p}/lib/libpugixml.a
    INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
    INTERFACE_COMPILE_DEFINITIONS "PUGIXML_NO_STL;PUGIXML_NO_XPATH;PUGIXML_NO_EXCEPTIONS")
  if(NOT INSTALLER_HOST_CHECKS_ONLY)
    find_package(GTest CONFIG REQUIRED)
  endif()
  add_library(deps::gtest INTERFACE IMPORTED)
  target_link_libraries(deps::gtest INTERFACE GTest::gtest GTest::gmock)
  add_library(deps::gtest_main INTERFACE IMPORTED)
  target_link_libraries(deps::gtest_main INTERFACE GTest::gtest_main GTest::gmock)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
  pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  find_package(pugixml REQUIRED)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  find_package(ZLIB REQUIRED)
  add_library(deps::zlib INTERFACE IMPORTED)
  target_link_libraries(deps::zlib INTERFACE ZLIB::ZLIB)
  add_library(deps::curl INTERFACE IMPORTED)
  target_link_libraries(deps::curl INTERFACE PkgConfig::CURL)
  add_library(deps::cares INTERFACE IMPORTED)
  target_link_libraries(deps::cares INTERFACE PkgConfig::CARES)
  add_library(deps::openssl INTERFACE IMPORTED)
  target_link_libraries(deps::openssl INTERFACE PkgConfig::LIBCRYPTO)
  add_library(deps::zstd INTERFACE IMPORTED)
  target_link_libraries(deps::zstd INTERFACE PkgConfig::ZSTD)
  add_library(deps::pugixml INTERFACE IMPORTED)
  target_link_libraries(deps::pugixml INTERFACE pugixml::pugixml)
  add_library(deps::gio INTERFACE IMPORTED)
  target_link_libraries(deps::gio INTERFACE PkgConfig::GIO)
  add_library(deps::gtk INTERFACE IMPORTED)
  target_link_libraries(deps::gtk INTERFACE PkgConfig::GTK3)
  add_library(deps::gtest INTERFACE IMPORTED)
  target_link_libraries(deps::gtest INTERFACE GTest::gtest GTest::gmock Threads::Threads)
  add_library(deps::gtest_main INTERFACE IMPORTED)
  target_link_libraries(deps::gtest_main INTERFACE GTest::gtest_main GTest::gmock Threads::Threads)
endif()
