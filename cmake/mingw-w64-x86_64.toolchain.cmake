# Cross-compiles exhibgen for 64-bit Windows with Debian's MinGW-w64
# compilers (package g++-mingw-w64-x86-64). The executable is linked
# statically, so it needs nothing on Windows but the system's own DLLs.
# scripts/windows-tests.sh runs the programs built here under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(EXHIBGEN_MINGW_TRIPLE x86_64-w64-mingw32)
# Debian's default compilers, of the win32 thread model, unless the cache
# names others: the library's tests (preset windows-library) take those of
# the posix model, whose std::thread and std::mutex GoogleTest needs.
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${EXHIBGEN_MINGW_TRIPLE}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${EXHIBGEN_MINGW_TRIPLE}-g++)
endif()
set(CMAKE_RC_COMPILER ${EXHIBGEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${EXHIBGEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The DLL carries the compiler's own libraries, so it too needs only the
# system's DLLs.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
