# Windows through Debian's mingw-w64 for the triplet QR_MINGW_TRIPLET (set by the two toolchain
# files); the posix thread model, so <thread>/<mutex> work.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QR_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One self-contained exe: no libgcc/libstdc++/winpthread DLLs beside it. Sections on page
# boundaries of the file, so that Wine maps the image from the file instead of copying it into the
# process's private memory; release builds leave out the runtime libraries' debugging sections,
# which would be mapped (and so copied) too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--file-alignment=4096")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
