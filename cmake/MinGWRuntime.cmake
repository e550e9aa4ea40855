# Copies the DLLs of the MinGW-w64 runtime that every program and DLL built here
# loads (GCC's, its C++ library's and winpthreads') into the folder of the programs,
# so that they run on a Windows (or Wine) that has no MinGW installed.
set(mingw_runtime_dlls libstdc++-6.dll libwinpthread-1.dll)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND mingw_runtime_dlls libgcc_s_dw2-1.dll)
else()
  list(APPEND mingw_runtime_dlls libgcc_s_seh-1.dll)
endif()
foreach(dll ${mingw_runtime_dlls})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "the MinGW runtime ${dll} was not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY ${dll_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
