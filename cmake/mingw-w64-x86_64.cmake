# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, for
# std::thread and std::mutex). Libraries are searched in the target's root only; the programs
# link the C and C++ runtimes and winpthread statically, so that they need no DLL beyond
# Windows' own. Tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVRINEL_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TAVRINEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVRINEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVRINEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVRINEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib as a static library, so that no zlib1.dll goes with the program.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${TAVRINEL_MINGW_PREFIX}/lib/libz.a CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# Windows 8 and later: GetTickCount64, the \\?\ prefix and the rest of the calls in use.
add_compile_definitions(_WIN32_WINNT=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# The emulator runs a program under wine, and once more when wine failed to start it.
find_program(TAVRINEL_WINE wine)
if(TAVRINEL_WINE)
  get_filename_component(TAVRINEL_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine_run.sh
                         ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRINEL_WINE_RUN})
endif()
