# Cross-builds Quorle for Windows x64 with Debian's MinGW-w64 (POSIX threads, so std::thread
# and std::mutex work as on Linux). The MinGW runtime (libgcc, libstdc++, winpthreads) is linked
# statically: the DLL and the test programs import only Windows system DLLs.
#
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLE_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QUORLE_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${QUORLE_MINGW_TRIPLE}-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP ${QUORLE_MINGW_TRIPLE}-strip CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot only; host programs from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
