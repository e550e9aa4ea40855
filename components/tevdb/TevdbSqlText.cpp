#include "components/tevdb/TevdbSqlText.h"

#include <string.h>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Keywords are ASCII; a letter of the text compares equal to its upper case form.
bool EqualsKeyword(const char* word, size_t length, const char* keyword) {
  if (length != strlen(keyword)) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

// Past one comment starting at `sql`, or `sql` itself when none starts there. As in
// SQLite, a block comment left open runs to the end of the text.
const char* SkipComment(const char* sql) {
  if (sql[0] == '-' && sql[1] == '-') {
    const char* end = strchr(sql, '\n');
    return end != nullptr ? end + 1 : sql + strlen(sql);
  }
  if (sql[0] == '/' && sql[1] == '*') {
    const char* end = strstr(sql + 2, "*/");
    return end != nullptr ? end + 2 : sql + strlen(sql);
  }
  return sql;
}

const char* SkipSpaceAndComments(const char* sql) {
  for (;;) {
    while (IsSpace(*sql)) ++sql;
    const char* after = SkipComment(sql);
    if (after == sql) return sql;
    sql = after;
  }
}

}  // namespace

const char* TevdbSqlText::SkipEmpty(const char* sql) {
  for (;;) {
    sql = SkipSpaceAndComments(sql);
    if (*sql != ';') return sql;
    ++sql;
  }
}

bool TevdbSqlText::IsTransactionControl(const char* sql) {
  static const char* const Keywords[] = {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT"};
  const char* word = SkipSpaceAndComments(sql);
  size_t length = 0;
  while (IsWordCharacter(word[length])) ++length;
  for (const char* keyword : Keywords) {
    if (EqualsKeyword(word, length, keyword)) return true;
  }
  return false;
}
