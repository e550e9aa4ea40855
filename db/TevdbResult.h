// TevdbResult: collects the rows of one query for reading by position.
#ifndef TEVDS_DB_TEVDBRESULT_H_
#define TEVDS_DB_TEVDBRESULT_H_

#include <string>
#include <vector>

#include "db/tevdb.h"

class TevdbResult : public TevdbNotify {
 public:
  virtual ~TevdbResult() = default;

  // Fills ColumnNames from the first row's names, then appends the row's values, a
  // SQL NULL becoming the empty text. Always returns true.
  bool OnRow(long columnCount, const wchar_t* const* values, const wchar_t* const* names) override;

  std::vector<std::vector<std::wstring>> Rows;
  std::vector<std::wstring> ColumnNames;
};

#endif  // TEVDS_DB_TEVDBRESULT_H_
