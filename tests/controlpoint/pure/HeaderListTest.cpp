/*
 * Checks the list of extra request headers: which texts it accepts as a name or a value, and how
 * it stores a name that is set twice. The validity cases put the same text to both checks, since
 * the rule for names is much stricter than the one for values.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/controlpoint/HeaderList.h"
#include "tests/controlpoint/CaseName.h"

namespace {

struct ValidityCase {
  const char* what;
  std::string text;
  bool validName;
  bool validValue;
};

class HeaderListValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(HeaderListValidity, RefusesWhatCouldBreakAHeaderLine) {
  const ValidityCase& c = GetParam();
  EXPECT_EQ(c.validName, HeaderList::IsValidName(c.text)) << c.what;
  EXPECT_EQ(c.validValue, HeaderList::IsValidValue(c.text)) << c.what;
}

// A value may be empty or hold blanks, quotes and UTF-8 bytes, but not CR, LF or NUL: "a\rX-Evil:
// 1" could otherwise end its line and start a second header. The NUL case passes its length of 3,
// or the text would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Texts, HeaderListValidity,
    testing::Values(ValidityCase{"identity header name", "X-AV-Client-Info", true, true},
                    ValidityCase{"token punctuation", "a!#$%&'*+-.^_`|~9", true, true},
                    ValidityCase{"empty", "", false, true},
                    ValidityCase{"blank inside", "X AV", false, true},
                    ValidityCase{"colon", "X-AV:", false, true},
                    ValidityCase{"quoted value", "av=5.0;hn=\"abc\";", false, true},
                    ValidityCase{"CR", "a\rX-Evil: 1", false, false},
                    ValidityCase{"LF", "a\nX-Evil: 1", false, false},
                    ValidityCase{"CRLF at the end", "a\r\n", false, false},
                    ValidityCase{"NUL", std::string("a\0b", 3), false, false},
                    ValidityCase{"UTF-8", "pa=\"\xC3\x84\"", false, true}),
    CaseName());

TEST(HeaderListTest, SettingANameAgainReplacesItInPlace) {
  HeaderList headers;
  headers.Set("X-AV-Physical-Unit-Info", "pa=\"one\"");
  headers.Set("X-AV-Client-Info", "av=5.0;");
  headers.Set("x-av-physical-unit-info", "pa=\"two\"");

  // Names match without regard to case. The second Set keeps the first position but brings its own
  // spelling and value.
  std::vector<HeaderList::Header> expected = {{"x-av-physical-unit-info", "pa=\"two\""},
                                              {"X-AV-Client-Info", "av=5.0;"}};
  EXPECT_EQ(expected, headers.Snapshot());
}

}  // namespace
