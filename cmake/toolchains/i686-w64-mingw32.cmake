# 32-bit Windows, the library's real target: cmake -DCMAKE_TOOLCHAIN_FILE=this file.
# Its programs are built, not run (Wine for 32-bit programs is not installed here).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TEVDS_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
