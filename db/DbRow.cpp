#include "db/DbRow.h"

#include <stddef.h>
#include <stdint.h>

#include "db/ServerTables.h"

namespace {

// Hands out the UTF-16 code units of a wide text one by one: a character above
// U+FFFF (possible only where wchar_t is 32 bits wide) gives its two surrogates.
class Utf16Units {
 public:
  Utf16Units(const std::wstring& text, size_t from) : text_(text), next_(from), low_(0) {}

  // The next code unit into *unit; false at the end of the text.
  bool Next(uint32_t* unit) {
    if (low_ != 0) {
      *unit = low_;
      low_ = 0;
      return true;
    }
    if (next_ == text_.size()) return false;
    uint32_t character = static_cast<uint32_t>(text_[next_++]);
    if (character > 0xFFFFu && character <= 0x10FFFFu) {
      character -= 0x10000u;
      low_ = 0xDC00u + (character & 0x3FFu);
      character = 0xD800u + (character >> 10);
    }
    *unit = character;
    return true;
  }

 private:
  const std::wstring& text_;
  size_t next_;
  uint32_t low_;
};

// A character that is a UTF-16 code unit of its own; every one where wchar_t is 16
// bits wide.
template <typename Character>
bool IsOwnCodeUnit(Character c) {
  if constexpr (sizeof(Character) == 2) {
    return true;
  } else {
    return static_cast<uint32_t>(c) <= 0xFFFFu;
  }
}

}  // namespace

bool Utf16Less::operator()(const std::wstring& left, const std::wstring& right) const {
  // Characters of the Basic Multilingual Plane are their own code unit, so they compare
  // as they are (column names always are); the units are needed only from the first
  // difference on that involves a character beyond it.
  const size_t common = left.size() < right.size() ? left.size() : right.size();
  size_t at = 0;
  while (at < common && left[at] == right[at]) ++at;
  if (at == common) return left.size() < right.size();
  if (IsOwnCodeUnit(left[at]) && IsOwnCodeUnit(right[at])) {
    return static_cast<uint32_t>(left[at]) < static_cast<uint32_t>(right[at]);
  }
  Utf16Units leftUnits(left, at);
  Utf16Units rightUnits(right, at);
  for (;;) {
    uint32_t leftUnit = 0;
    uint32_t rightUnit = 0;
    bool leftMore = leftUnits.Next(&leftUnit);
    bool rightMore = rightUnits.Next(&rightUnit);
    if (!leftMore || !rightMore) return rightMore;
    if (leftUnit != rightUnit) return leftUnit < rightUnit;
  }
}

bool _DB_ROW_BASE::BuildInsertLists(std::wstring& columns, std::wstring& valueList) const {
  if (values.empty()) return false;
  std::wstring names;
  std::wstring texts;
  for (const ColumnMap* map : {&values, &keys}) {
    for (const auto& column : *map) {
      names += names.empty() ? L"\"" : L", \"";
      names += column.first;
      names += L"\"";
      texts += texts.empty() ? L"'" : L", '";
      texts += column.second;
      texts += L"'";
    }
  }
  columns.swap(names);
  valueList.swap(texts);
  return true;
}

namespace {

// Appends "name" = 'value' for each of `columns`, the first after `first` and each
// other after `between`.
void AppendAssignments(const _DB_ROW_BASE::ColumnMap& columns, const wchar_t* first,
                       const wchar_t* between, std::wstring& text) {
  bool isFirst = true;
  for (const auto& column : columns) {
    text += isFirst ? first : between;
    isFirst = false;
    text += L"\"";
    text += column.first;
    text += L"\" = '";
    text += column.second;
    text += L"'";
  }
}

}  // namespace

bool _DB_ROW_BASE::BuildSetList(std::wstring& setList) const {
  if (values.empty()) return false;
  std::wstring text;
  AppendAssignments(values, L"", L", ", text);
  for (const std::wstring& name : nullColumns) {
    text += L", \"";
    text += name;
    text += L"\" = NULL";
  }
  setList.swap(text);
  return true;
}

bool _DB_ROW_BASE::BuildWhereClause(std::wstring& clause) const {
  if (keys.empty()) return false;
  std::wstring text;
  AppendAssignments(keys, L" WHERE ", L" AND ", text);
  clause.swap(text);
  return true;
}

_DB_ROW_WITH_LASTUPDATE::_DB_ROW_WITH_LASTUPDATE() : lastUpdate(SqlCurrentLocalTime) {}

bool _DB_ROW_WITH_LASTUPDATE::BuildInsertLists(std::wstring& columns,
                                               std::wstring& valueList) const {
  std::wstring names;
  std::wstring texts;
  if (!_DB_ROW_BASE::BuildInsertLists(names, texts)) return false;
  names += L", ";
  names += ColumnLastUpdate;
  texts += L", ";
  texts += lastUpdate;
  columns.swap(names);
  valueList.swap(texts);
  return true;
}

bool _DB_ROW_WITH_LASTUPDATE::BuildSetList(std::wstring& setList) const {
  std::wstring text;
  if (!_DB_ROW_BASE::BuildSetList(text)) return false;
  text += L", ";
  text += ColumnLastUpdate;
  text += L" = ";
  text += lastUpdate;
  setList.swap(text);
  return true;
}
