/*
 * Checks UTF-8 conversion in both directions at two levels: the helpers ToUtf8 and FromUtf8, and
 * the calls WideCharToMultiByte and MultiByteToWideChar. The parameterised tests compare exact
 * results for well-formed and ill-formed text; the plain ones mostly call the conversion directly
 * for its lengths, buffer sizes and error codes. Each failing call is preceded by SetLastError(0),
 * so the error read afterwards comes from that call and not from an earlier one. Where platforms
 * differ, a test skips itself at run time.
 */
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "platform/Utf8Text.h"
#include "tests/support/fixtures/Wine.h"

namespace {

// Both members are strings that know their length, not C pointers, so that a pair can hold an
// embedded NUL.
struct RoundTrip {
  std::wstring wide;
  std::string utf8;
};

// GoogleTest finds this overload by the argument's type when it prints a parameter; the wide text
// is enough to tell the cases apart.
void PrintTo(const RoundTrip& value, std::ostream* out) {
  *out << testing::PrintToString(value.wide);
}

// Through ToUtf8 and FromUtf8 (platform/Utf8Text.h), which the rest of the code base
// converts with, over the code-page conversion.
class Utf8RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(Utf8RoundTripTest, EncodesAndDecodesExactly) {
  EXPECT_EQ(ToUtf8(GetParam().wide), GetParam().utf8);
  EXPECT_EQ(FromUtf8(GetParam().utf8), GetParam().wide);
}

// The fifth pair sits on the borders of the encoded lengths: U+007F takes one byte, U+0080 and
// U+07FF two, U+0800 and U+FFFF three, U+10FFFF four. Some literals are split because a hex escape
// swallows every hex digit after it, and the e that follows \x9f is one. The last pair gives the
// length 3 itself, as a string made from the pointer alone would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8RoundTripTest,
    testing::Values(RoundTrip{L"plain ASCII", "plain ASCII"},
                    RoundTrip{L"Gr\u00fc\u00dfe",
                              "Gr\xc3\xbc\xc3\x9f"
                              "e"},
                    RoundTrip{L"\u20ac \u65e5\u672c", "\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac"},
                    RoundTrip{L"\U0001F600!", "\xf0\x9f\x98\x80!"},
                    RoundTrip{L"\U0010FFFF\u007f\u0080\u07ff\u0800\uffff",
                              "\xf4\x8f\xbf\xbf\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
                    RoundTrip{std::wstring(L"a\0b", 3), std::string("a\0b", 3)}));

// Tested in the decoding direction only: once bytes have become U+FFFD, encoding cannot bring them
// back.
struct BadUtf8 {
  std::string utf8;
  std::wstring wide;
};

void PrintTo(const BadUtf8& value, std::ostream* out) {
  *out << testing::PrintToString(value.utf8);
}

class InvalidUtf8Test : public testing::TestWithParam<BadUtf8> {};

// Each ill-formed subpart (a lead byte with the continuation bytes that fit it) becomes
// one U+FFFD, the rest decodes normally.
TEST_P(InvalidUtf8Test, BecomesReplacementCharacters) {
  EXPECT_EQ(FromUtf8(GetParam().utf8), GetParam().wide);
}

// Counting the marks: in E2 82 x the 82 fits its lead, so both become one U+FFFD and x stays. In
// F4 90 80 80 the 90 goes with F4, and each 80 left over is a stray of its own, which makes three.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InvalidUtf8Test,
    testing::Values(BadUtf8{"\x80", L"\ufffd"},  // stray continuation
                    BadUtf8{"a\xff"
                            "b",
                            L"a\ufffd"
                            L"b"},                         // never valid
                    BadUtf8{"\xc3", L"\ufffd"},            // truncated at end
                    BadUtf8{"\xe2\x82x", L"\ufffdx"},      // truncated before ASCII
                    BadUtf8{"\xc0\xaf", L"\ufffd\ufffd"},  // overlong
                    // As on Windows, a second byte out of the lead's range goes with it.
                    BadUtf8{"\xe0\x80\x80", L"\ufffd\ufffd"},            // overlong
                    BadUtf8{"\xed\xa0\x80", L"\ufffd\ufffd"},            // encoded surrogate
                    BadUtf8{"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd"},  // > U+10FFFF
                    BadUtf8{"\xf0\x9f\x98", L"\ufffd"}));  // truncated 4-byte sequence

// The empty text, which the code-page conversion refuses, converts; a C text ends at
// its first NUL, and a null one is empty.
TEST(Utf8TextTest, ConvertsEmptyNullAndNulTerminatedTexts) {
  EXPECT_EQ(ToUtf8(std::wstring()), "");
  EXPECT_EQ(ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
  // The literal arrives as a pointer without a length, so the b behind the NUL must not show in
  // the result, unlike in the round trip of the three-character string.
  EXPECT_EQ(ToUtf8(L"\u00e9\0b"), "\xc3\xa9");
  EXPECT_EQ(FromUtf8(std::string()), L"");
  EXPECT_EQ(FromUtf8(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(FromUtf8("\xc3\xa9\0b"), L"\u00e9");
}

TEST(WideCharToMultiByteTest, InvalidCodePointsBecomeReplacementCharacter) {
  const std::wstring lone = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(ToUtf8(lone),
            "a\xef\xbf\xbd"
            "b");
}

TEST(WideCharToMultiByteTest, ValuesAboveTheLastCodePointBecomeReplacementCharacter) {
  if (sizeof(wchar_t) == 2) GTEST_SKIP() << "a 16-bit wchar_t cannot hold a value above 0xFFFF";
  // One above U+10FFFF. The skip acts only at run time, so this line must also compile where
  // wchar_t has 16 bits; without the cast the list would be refused there as narrowing.
  const std::wstring text = {L'a', static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(ToUtf8(text), "a\xef\xbf\xbd");
}

TEST(WideCharToMultiByteTest, MinusOneConvertsAndCountsTerminatingNul) {
  // A count of -1 reads up to the NUL and converts that too. With a null buffer of size 0 the call
  // only reports the length needed: 2 bytes for each accented letter, 1 for t and 1 for the NUL, 6
  // in all.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9t\u00e9", -1, nullptr, 0, nullptr, nullptr), 6);
  char buffer[6];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9t\u00e9", -1, buffer, 6, nullptr, nullptr), 6);
  EXPECT_STREQ(buffer, "\xc3\xa9t\xc3\xa9");

  wchar_t wide[4];
  // In this direction the answer counts wchar_t units, not bytes: three letters and the NUL.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa9t\xc3\xa9", -1, wide, 4), 4);
  EXPECT_STREQ(wide, L"\u00e9t\u00e9");
}

TEST(WideCharToMultiByteTest, TooSmallBufferFailsWithInsufficientBuffer) {
  char narrow[3];
  SetLastError(0);
  // The euro sign needs three bytes and the call is told of two, so it must fail rather than store
  // part of a character.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  wchar_t wide[1];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Arguments for one call that must be refused; withUsedDefault decides whether the last argument
// points to a flag or is null.
struct BadCall {
  const wchar_t* text;
  int count;
  bool withUsedDefault;
};

// The output buffer is valid and has room, so a result of 0 can only be due to the arguments in
// the case.
void ExpectInvalidParameter(const BadCall& call) {
  char narrow[8];
  BOOL usedDefault = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, call.text, call.count, narrow, sizeof(narrow), nullptr,
                                call.withUsedDefault ? &usedDefault : nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WideCharToMultiByteTest, BadArgumentsFailWithInvalidParameter) {
  for (const BadCall& call : {BadCall{nullptr, 1, false}, BadCall{L"x", 0, false}}) {
    ExpectInvalidParameter(call);
  }
  SetLastError(0);
  // A null buffer is good only together with size 0, as a query for the length; here the size
  // claims room for four characters.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "x", 1, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Windows documents these as invalid for UTF-8; Wine takes them.
TEST(WideCharToMultiByteTest, ANegativeCountOrAUsedDefaultFlagFailWithInvalidParameter) {
  if (RunningUnderWine()) GTEST_SKIP() << "Wine accepts these arguments, Windows does not";
  for (const BadCall& call : {BadCall{L"x", -2, false}, BadCall{L"x", 1, true}}) {
    ExpectInvalidParameter(call);
  }
}

// Takes one value for each direction, as the two calls have separate sets of flags. Text and
// buffers are valid, so only the flags can be refused, and the message names the value because one
// test tries several.
void ExpectInvalidFlags(DWORD wideToNarrow, DWORD narrowToWide) {
  char narrow[8];
  SetLastError(0);
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, wideToNarrow, L"x", 1, narrow, sizeof(narrow), nullptr, nullptr),
      0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << "flags " << wideToNarrow;
  wchar_t wide[8];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, narrowToWide, "x", 1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << "flags " << narrowToWide;
}

// Bits that are no conversion flag at all.
TEST(WideCharToMultiByteTest, UnknownFlagsFailWithInvalidFlags) {
  ExpectInvalidFlags(0x00000001, 0x00000010);
  ExpectInvalidFlags(0x00000002, 0x00000020);
}

// UTF-8 takes none of the flags of the other code pages (Windows' documentation);
// Wine ignores them.
TEST(WideCharToMultiByteTest, OtherCodePagesFlagsFailWithInvalidFlags) {
  if (RunningUnderWine()) GTEST_SKIP() << "Wine accepts these flags for UTF-8, Windows does not";
  ExpectInvalidFlags(0x00000040 /* WC_DEFAULTCHAR */, 0x00000001 /* MB_PRECOMPOSED */);
  ExpectInvalidFlags(0x00000200 /* WC_COMPOSITECHECK */, 0x00000002 /* MB_COMPOSITE */);
  ExpectInvalidFlags(0x00000400 /* WC_NO_BEST_FIT_CHARS */, 0x00000004 /* MB_USEGLYPHCHARS */);
}

TEST(WideCharToMultiByteTest, OtherCodePagesFailWithInvalidParameter) {
#if defined(_WIN32)
  // GTEST_SKIP returns from the test, so on Windows the rest is compiled but not run.
  GTEST_SKIP() << "Linux only: its platform layer implements UTF-8 alone";
#endif
  char narrow[8];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"x", 1, narrow, sizeof(narrow), nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // Null with size 0 is a valid length query, which leaves the code page as the only reason to
  // fail.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "x", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
