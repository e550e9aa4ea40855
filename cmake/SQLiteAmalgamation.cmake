# SQLite for a Windows build, compiled from its amalgamation. scripts/setup fetches
# a pinned, checksummed copy into a cache outside the tree (scripts/sqlite-amalgamation);
# TEVDS_SQLITE_AMALGAMATION names the folder that holds sqlite3.c and sqlite3.h.
# Defines SQLite::SQLite3, the target that tevdb and the tests link, as
# find_package(SQLite3) does on Linux.
if(TARGET SQLite::SQLite3)
  return()
endif()
set(TEVDS_SQLITE_AMALGAMATION "" CACHE PATH
  "Folder of the SQLite amalgamation (sqlite3.c, sqlite3.h) for a Windows build")
if(NOT EXISTS "${TEVDS_SQLITE_AMALGAMATION}/sqlite3.c" OR
   NOT EXISTS "${TEVDS_SQLITE_AMALGAMATION}/sqlite3.h")
  message(FATAL_ERROR "TEVDS_SQLITE_AMALGAMATION must name a folder with sqlite3.c and "
    "sqlite3.h (scripts/setup fetches them; scripts/sqlite-amalgamation prints the folder)")
endif()
add_library(tevds_sqlite3 STATIC ${TEVDS_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(tevds_sqlite3 SYSTEM PUBLIC ${TEVDS_SQLITE_AMALGAMATION})
# Outside code: its warnings are not ours to mend.
target_compile_options(tevds_sqlite3 PRIVATE -w)
target_compile_definitions(tevds_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS tevds_sqlite3)
