# 64-bit Windows: cmake -DCMAKE_TOOLCHAIN_FILE=this file. The test programs run
# under wine64 (CTest starts each one through CMAKE_CROSSCOMPILING_EMULATOR);
# WINEPREFIX and the wineserver are the caller's (scripts/test makes a fresh prefix).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TEVDS_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)

# Debian's wine64 package puts the loader outside PATH.
find_program(TEVDS_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(TEVDS_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVDS_WINE64})
endif()
