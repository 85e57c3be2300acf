# Delay-loaded system DLLs for the Windows builds: a DLL linked through qr_delay_load_lib is
# loaded at the first call of one of its functions, not when the process starts. Under Wine, and
# on a cold Windows start, each DLL with its own imports costs milliseconds before the first line
# of the program runs; these are only needed once the window has shown (the tray icon, the
# browsers and the screen readers' names, a query's HTTP).
#
# The delay-load library is made at configure time from the toolchain's own import library (its
# exported functions, so nothing is listed by hand) with dlltool; mingw-w64's runtime has the
# loader helper (__delayLoadHelper2). Only functions can be delay-loaded: imported data stays out.
find_program(QR_NM ${QR_MINGW_TRIPLET}-nm REQUIRED)
find_program(QR_DLLTOOL ${QR_MINGW_TRIPLET}-dlltool REQUIRED)

# Defines the imported library qr_delay_<dll> (e.g. qr_delay_shell32).
function(qr_delay_load_lib dll)
  find_library(_implib NAMES lib${dll}.a NO_CACHE REQUIRED)
  execute_process(COMMAND ${QR_NM} -g --defined-only ${_implib} OUTPUT_VARIABLE _symbols COMMAND_ERROR_IS_FATAL ANY)
  # The import library's thunks: "T Name" (64-bit), "T _Name@N" (32-bit stdcall).
  string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@?]*" _thunks "${_symbols}")
  set(_def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(_t ${_thunks})
    string(REGEX REPLACE "^[0-9a-f]+ T " "" _name "${_t}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" _name "${_name}")
    endif()
    string(APPEND _def "${_name}\n")
  endforeach()
  set(_dir ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${_dir})
  file(WRITE ${_dir}/${dll}.def "${_def}")
  # --kill-at: the 32-bit names are imported without their @N, as the DLL exports them.
  set(_kill "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_kill --kill-at)
  endif()
  execute_process(COMMAND ${QR_DLLTOOL} ${_kill} --input-def ${_dir}/${dll}.def --output-delaylib ${_dir}/lib${dll}_delay.a
                  COMMAND_ERROR_IS_FATAL ANY)
  add_library(qr_delay_${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(qr_delay_${dll} PROPERTIES IMPORTED_LOCATION ${_dir}/lib${dll}_delay.a)
endfunction()
