// ResultText: what a primary SQLite result code (tevdb's LastResult) means, for the
// library's diagnostics, in the words SQLite itself uses for it.
#ifndef TEVDS_DB_RESULTTEXT_H_
#define TEVDS_DB_RESULTTEXT_H_

#include <stdint.h>

#include <string>

// "database or disk is full (SQLite result 13)"; a code SQLite does not define gives
// "SQLite result N" alone.
std::wstring ResultText(int32_t result);

#endif  // TEVDS_DB_RESULTTEXT_H_
