#include "db/ResultText.h"

namespace {

// Indexed by the primary result code.
const wchar_t* const Meanings[] = {
    L"not an error",                          // 0
    L"SQL logic error",                       // 1
    L"internal error",                        // 2
    L"access permission denied",              // 3
    L"query aborted",                         // 4
    L"database is locked",                    // 5
    L"database table is locked",              // 6
    L"out of memory",                         // 7
    L"attempt to write a readonly database",  // 8
    L"interrupted",                           // 9
    L"disk I/O error",                        // 10
    L"database disk image is malformed",      // 11
    L"unknown operation",                     // 12
    L"database or disk is full",              // 13
    L"unable to open database file",          // 14
    L"locking protocol",                      // 15
    nullptr,                                  // 16
    L"database schema has changed",           // 17
    L"string or blob too big",                // 18
    L"constraint failed",                     // 19
    L"datatype mismatch",                     // 20
    L"bad parameter or other API misuse",     // 21
    L"large file support is disabled",        // 22
    L"authorization denied",                  // 23
    nullptr,                                  // 24
    L"column index out of range",             // 25
    L"file is not a database",                // 26
};

}  // namespace

std::wstring ResultText(int32_t result) {
  const std::wstring code = L"SQLite result " + std::to_wstring(result);
  const int32_t count = static_cast<int32_t>(sizeof(Meanings) / sizeof(Meanings[0]));
  if (result < 0 || result >= count || Meanings[result] == nullptr) return code;
  return std::wstring(Meanings[result]) + L" (" + code + L")";
}
