# Windows: the program imports directly only DLLs the loader always takes
# from the system (the known DLLs) or through the manifest (the common
# controls). Every other system DLL is delay-loaded: it is loaded on the
# first call into it, after the process entry has restricted the DLL search
# to the system folder, so that a DLL of the same name planted beside the
# downloaded installer is never loaded (app/privileges_win.cpp).
# scripts/check_windows_executable.py fails a build that imports any other
# DLL directly.
#
# delayload::<name> is the delay-import library of <name>.dll, made from
# mingw-w64's import library by cmake/delay_import_lib.py.
set(INSTALLER_DELAY_LOADED_DLLS version iphlpapi crypt32 bcrypt gdiplus normaliz)

set(_triplet ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
find_program(MINGW_NM NAMES ${_triplet}-nm REQUIRED)
find_program(MINGW_DLLTOOL NAMES ${_triplet}-dlltool REQUIRED)
set(_script ${PROJECT_SOURCE_DIR}/cmake/delay_import_lib.py)
set(_dir ${PROJECT_BINARY_DIR}/delayload)
file(MAKE_DIRECTORY ${_dir})
foreach(_dll ${INSTALLER_DELAY_LOADED_DLLS})
  find_library(MINGW_IMPORT_LIB_${_dll} NAMES lib${_dll}.a REQUIRED)
  set(_out ${_dir}/lib${_dll}_delay.a)
  if(NOT EXISTS ${_out} OR ${_script} IS_NEWER_THAN ${_out}
     OR ${MINGW_IMPORT_LIB_${_dll}} IS_NEWER_THAN ${_out})
    execute_process(
      COMMAND ${INSTALLER_PYTHON} ${_script} ${MINGW_NM} ${MINGW_DLLTOOL} ${CMAKE_SYSTEM_PROCESSOR}
              ${MINGW_IMPORT_LIB_${_dll}} ${_dll}.dll ${_out}
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "could not make the delay-import library of ${_dll}.dll")
    endif()
  endif()
  add_library(delayload::${_dll} STATIC IMPORTED)
  set_target_properties(delayload::${_dll} PROPERTIES IMPORTED_LOCATION ${_out})
endforeach()
