# The part of the two Windows toolchain files that they share: Debian's MinGW-w64
# cross compilers for TEVDS_MINGW_TRIPLE, in their posix-threads variant (the
# win32-threads variant of GCC 12's C++ library lacks std::thread and std::mutex,
# which the library's tests use), and a search for libraries and headers in the
# target's own sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TEVDS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEVDS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TEVDS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEVDS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
