// The lines that tell of a change not stored are read back as they were written,
// whatever the device put into its UDN, and no other line is taken for one.
#include <gtest/gtest.h>

#include <string>

#include "engine/ChangeWarning.h"

namespace {

struct Written {
  ChangeWarning::Kind kind;
  ChangeWarning::State state;
  const wchar_t* udn;
  const wchar_t* detail;
  const wchar_t* line;
};

const Written kWritten[] = {
    {ChangeWarning::Arrival, ChangeWarning::NotStored, L"uuid:a",
     L"database or disk is full (SQLite result 13)",
     L"the arrival of uuid:a was not stored: database or disk is full (SQLite result 13)"},
    {ChangeWarning::Departure, ChangeWarning::NotStoredYet, L"uuid:b", L"database is locked",
     L"the departure of uuid:b is not stored yet: database is locked"},
    {ChangeWarning::ConnectionCheck, ChangeWarning::StoredLate, L"uuid:c", L"6.2 s",
     L"the connection check of uuid:c was stored after 6.2 s"},
    {ChangeWarning::Expiry, ChangeWarning::NotStored, L"", L"x",
     L"the expiry of  was not stored: x"},
    // A UDN that holds the words that end one: the last of them is the library's.
    {ChangeWarning::Departure, ChangeWarning::StoredLate,
     L"uuid:x was not stored: y is not stored yet: z", L"1.0 s",
     L"the departure of uuid:x was not stored: y is not stored yet: z was stored after 1.0 s"},
    {ChangeWarning::Arrival, ChangeWarning::NotStored, L"uuid: of the arrival of ", L"d",
     L"the arrival of uuid: of the arrival of  was not stored: d"},
};

TEST(ChangeWarningTest, ALineIsReadBackAsItWasWritten) {
  for (const Written& w : kWritten) {
    SCOPED_TRACE(std::wstring(w.line).size());
    ChangeWarning warning;
    warning.kind = w.kind;
    warning.state = w.state;
    warning.udn = w.udn;
    warning.detail = w.detail;
    EXPECT_EQ(warning.Text(), w.line);

    for (const wchar_t* prefix : {L"", L"tevds: ", L"tevds: warning: "}) {
      ChangeWarning read;
      ASSERT_TRUE(ChangeWarning::Parse(std::wstring(prefix) + w.line, &read));
      EXPECT_EQ(read.kind, w.kind);
      EXPECT_EQ(read.state, w.state);
      EXPECT_EQ(read.udn, w.udn);
      EXPECT_EQ(read.detail, w.detail);
    }
  }
}

// Every line stays one line: a UDN's control characters are shown as '?'.
TEST(ChangeWarningTest, ControlCharactersOfTheUdnAreShownAsQuestionMarks) {
  ChangeWarning warning;
  warning.udn = L"uuid:a\nb\rc\x1b[2Jd\x7f\x01";
  warning.detail = L"x";
  EXPECT_EQ(warning.Text(), L"the arrival of uuid:a?b?c?[2Jd?? was not stored: x");
}

TEST(ChangeWarningTest, NoOtherLineIsTakenForOne) {
  const wchar_t* const others[] = {
      L"tevds: the database cannot be opened (SQLite result 14): no device can be recorded",
      L"tevds: warning: the maintenance pass was not stored: disk I/O error (SQLite result 10)",
      L"tevds: warning: the search's first statement (every recorded device absent until seen "
      L"again) is not stored yet: database is locked",
      L"the arrival of uuid:a",
      L"the arrival uuid:a was not stored: x",
      L"the removal of uuid:a was not stored: x",
      L"",
  };
  for (const wchar_t* line : others) {
    ChangeWarning read;
    read.udn = L"unchanged";
    EXPECT_FALSE(ChangeWarning::Parse(line, &read)) << std::wstring(line).size();
    EXPECT_EQ(read.udn, L"unchanged");
  }
}

}  // namespace
