# 32-bit Windows, the library's real target: cmake -DCMAKE_TOOLCHAIN_FILE=this file.
# The test programs run under 32-bit Wine inside an i386 Debian system of their own
# (scripts/test windows32): CTest starts each one through CMAKE_CROSSCOMPILING_EMULATOR,
# tests/windows/wine32, which works inside tests/windows/wine-ctest --system only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TEVDS_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)

get_filename_component(TEVDS_WINE32 ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine32 ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVDS_WINE32} wine)
