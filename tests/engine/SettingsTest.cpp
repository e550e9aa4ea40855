/*
 * Pins down how a stored registry value becomes a number or a text, and what is used in its place
 * when it is absent or of another type. A test first sets up a RegistryFile, stores values through
 * it and then reads them back with the functions under test, so the RegistryFile has to outlive
 * the reads. ReadSetting reports by its return value whether something was read and must leave its
 * outputs alone otherwise; the other readers build on a default instead. The parameterized suites
 * feed values in .reg notation, which allows types that SetDword and SetString do not cover.
 */
#include <stdint.h>

#include <optional>
#include <string>

#include "engine/Settings.h"
#include "gtest/gtest.h"
#include "tests/support/fixtures/RegistryFile.h"

namespace {

// ExpectNothingIsRead loops over these names, so a setting left out here is not covered by the
// tests for a missing key or value.
const wchar_t* const kAllSettings[] = {L"dbto",   L"dbri", L"dbrc",  L"dri",  L"drt",  L"dfcto",
                                       L"scpcto", L"aec",  L"avver", L"avcn", L"avmn", L"avmv"};

// Nothing is read, whatever is asked, when the key or the value is missing.
void ExpectNothingIsRead() {
  for (const wchar_t* name : kAllSettings) {
    // Both start values are recognizable, so a failed read that still zeroes or clears its output
    // is noticed.
    int32_t number = 12345;
    std::wstring text = L"untouched";
    EXPECT_FALSE(ReadSetting(&number, name, nullptr)) << name;
    EXPECT_FALSE(ReadSetting(nullptr, name, &text)) << name;
    EXPECT_EQ(number, 12345);
    EXPECT_EQ(text, L"untouched");
  }
  std::wstring out;
  // The same string goes through both calls: the second must replace the first result, as
  // appending would give "6048001".
  GetRetentionSecondsText(out);
  EXPECT_EQ(out, L"604800");
  GetEnableCollectionText(out);
  EXPECT_EQ(out, L"1");
  // Literals are compared here rather than the Default constants, so that changing a default fails
  // the test.
  EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), 3000);
  EXPECT_EQ(ReadTextSetting(L"avcn", DefaultAvCompany), L"Velmor Corporation");
}

TEST(SettingsTest, WithoutTheKeyEverySettingTakesItsDefault) {
  RegistryFile registry(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\Another Product");
  ExpectNothingIsRead();
}

TEST(SettingsTest, WithAnEmptyKeyEverySettingTakesItsDefault) {
  RegistryFile registry;
  ExpectNothingIsRead();
}

TEST(SettingsTest, TheKeyIsTheLibrarysOwn) {
  EXPECT_STREQ(SettingsKeyPath,
               L"SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL");
  // The other tests store under kDefaultKey. If it differed from the key being read, tests that
  // expect defaults would pass without proving anything.
  EXPECT_STREQ(RegistryFile::kDefaultKey,
               (std::wstring(L"HKEY_LOCAL_MACHINE\\") + SettingsKeyPath).c_str());
}

// Whether the program runs on 32-bit Windows, where the registry has one view alone:
// a 64-bit program, and a 32-bit one that WOW64 runs, are on 64-bit Windows.
bool OnThirtyTwoBitWindows() {
#if defined(_WIN32)
  // Eight-byte pointers mean a 64-bit process, which only 64-bit Windows can run, so WOW64 need
  // not be asked.
  if (sizeof(void*) == 8) return false;
  BOOL wow64 = FALSE;
  EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64)) << GetLastError();
  return !wow64;
#else
  // Off Windows the answer leads the test below to store its values under WOW6432Node.
  return false;
#endif
}

// The 32-bit library reads the registry's 32-bit view. 64-bit Windows keeps that view
// under SOFTWARE\WOW6432Node, and an export of it carried over (the registry file on
// Linux) holds the key there. 32-bit Windows has that one view alone, SOFTWARE itself,
// where a key below SOFTWARE\WOW6432Node is only a key of that name.
TEST(SettingsTest, TheKeyIsReadFromTheRegistrysThirtyTwoBitView) {
  const std::wstring wow6432Node =
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Velmor Corporation\\ZEMRA Media "
      L"plus\\Platform\\TEVDsDLL";
  const bool oneView = OnThirtyTwoBitWindows();
  RegistryFile registry(oneView ? std::wstring(RegistryFile::kDefaultKey) : wow6432Node);
  registry.SetDword(L"dfcto", 1234);
  registry.SetString(L"avmn", L"From the 32-bit view");
  EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), 1234);
  EXPECT_EQ(ReadTextSetting(L"avmn", DefaultAvModelName), L"From the 32-bit view");
  if (oneView) {
    // The outer registry still exists and holds 1234 too, so expecting the default also requires
    // that the inner one hides it.
    RegistryFile namedWow6432Node(wow6432Node);
    namedWow6432Node.SetDword(L"dfcto", 1234);
    EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), DefaultFinderTimeout);
  }
}

// A stored value as the .reg file writes it, and what a numeric and a text read give.
struct StoredValue {
  const char* what;
  std::wstring data;
  // No value means that the read must return false and leave its output as it was; the same goes
  // for the text.
  std::optional<int32_t> number;
  std::optional<std::wstring> text;
};

// GoogleTest finds this by argument-dependent lookup and names the case with it instead of dumping
// the struct's bytes.
void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.what; }

class SettingsTypeTest : public testing::TestWithParam<StoredValue> {};

TEST_P(SettingsTypeTest, ReadsOnlyTheMatchingStoredType) {
  RegistryFile registry;
  registry.SetRaw(L"value", GetParam().data);
  int32_t number = 12345;
  EXPECT_EQ(ReadSetting(&number, L"value", nullptr), GetParam().number.has_value());
  // Where no number is expected, value_or turns the check into one that the start value survived.
  EXPECT_EQ(number, GetParam().number.value_or(12345));
  std::wstring text = L"untouched";
  EXPECT_EQ(ReadSetting(nullptr, L"value", &text), GetParam().text.has_value());
  EXPECT_EQ(text, GetParam().text.value_or(L"untouched"));
  // Neither pointer: nothing can be stored, so nothing counts as read.
  EXPECT_FALSE(ReadSetting(nullptr, L"value", nullptr));
}

// The stored type decides, not the bytes: 0a,00,00,00 is 10 as hex(4) but is refused as plain hex.
// Texts are UTF-16LE, so 41,00,42,00 is "AB" even without a terminator, while an inner NUL ends
// the text at "A". The bits ffffffff come out as -1 because the output is a signed int32_t.
INSTANTIATE_TEST_SUITE_P(
    Types, SettingsTypeTest,
    testing::Values(
        StoredValue{"a number", L"dword:0000000a", 10, std::nullopt},
        StoredValue{"all bits set", L"dword:ffffffff", -1, std::nullopt},
        StoredValue{"a number stored as text", L"\"10\"", std::nullopt, L"10"},
        StoredValue{"an empty text", L"\"\"", std::nullopt, L""},
        StoredValue{"raw bytes (hex)", L"hex:0a,00,00,00", std::nullopt, std::nullopt},
        StoredValue{"expandable text (hex(2))", L"hex(2):31,00,30,00,00,00", std::nullopt,
                    std::nullopt},
        StoredValue{"multiple texts (hex(7))", L"hex(7):41,00,00,00,00,00", std::nullopt,
                    std::nullopt},
        StoredValue{"a 64-bit number (hex(b))", L"hex(b):0a,00,00,00,00,00,00,00", std::nullopt,
                    std::nullopt},
        StoredValue{"a number written as hex(4)", L"hex(4):0a,00,00,00", 10, std::nullopt},
        StoredValue{"a text without its NUL (hex(1))", L"hex(1):41,00,42,00", std::nullopt, L"AB"},
        StoredValue{"a text with an inner NUL (hex(1))", L"hex(1):41,00,00,00,42,00,00,00",
                    std::nullopt, L"A"},
        StoredValue{"an empty REG_SZ (hex(1))", L"hex(1):", std::nullopt, L""}));

TEST(SettingsTest, ANumberReadLeavesTheTextAlone) {
  RegistryFile registry;
  registry.SetDword(L"dri", 250);
  int32_t number = 0;
  std::wstring text = L"untouched";
  EXPECT_TRUE(ReadSetting(&number, L"dri", &text));
  EXPECT_EQ(number, 250);
  EXPECT_EQ(text, L"untouched");
}

TEST(SettingsTest, AChangedValueIsSeenAtTheNextRead) {
  RegistryFile registry;
  registry.SetDword(L"dfcto", 500);
  EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), 500);
  registry.SetDword(L"dfcto", 700);
  EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), 700);
  // After the removal the default must return, not the 700 read last.
  registry.Remove(L"dfcto");
  EXPECT_EQ(ReadNumberSetting(L"dfcto", DefaultFinderTimeout), 3000);
}

TEST(SettingsTest, TextSettingsKeepAPresentEmptyTextAndFallBackOnlyWhenAbsent) {
  RegistryFile registry;
  registry.SetString(L"avver", L"");
  // A number under a text setting counts as absent, so the default company is expected rather than
  // "1".
  registry.SetDword(L"avcn", 1);
  // Quotes and the semicolon have a meaning of their own in .reg notation and must come back
  // unchanged.
  registry.SetString(L"avmn", L"Model \"X\"; 2");
  EXPECT_EQ(ReadTextSetting(L"avver", DefaultAvVersion), L"");
  EXPECT_EQ(ReadTextSetting(L"avcn", DefaultAvCompany), L"Velmor Corporation");
  EXPECT_EQ(ReadTextSetting(L"avmn", DefaultAvModelName), L"Model \"X\"; 2");
  EXPECT_EQ(ReadTextSetting(L"avmv", DefaultAvModelVersion), L"1.0.00");
}

// A setting's stored value, in the registry file's notation, and the text it gives.
struct StoredSettingCase {
  std::wstring data;  // empty: absent
  std::wstring text;
};

void PrintTo(const StoredSettingCase& value, std::ostream* out) {
  *out << (value.data.empty() ? "absent" : "stored") << " gives "
       << std::string(value.text.begin(), value.text.end());
}

class RetentionSecondsTextTest : public testing::TestWithParam<StoredSettingCase> {};

TEST_P(RetentionSecondsTextTest, GivesTheUnsignedDecimalText) {
  RegistryFile registry;
  // Empty data skips the store altogether; a present but empty text would be written as two
  // quotes.
  if (!GetParam().data.empty()) registry.SetRaw(L"drt", GetParam().data);
  std::wstring out = L"stale";
  GetRetentionSecondsText(out);
  EXPECT_EQ(out, GetParam().text);
}

// ffffffff must give 4294967295, although ReadSetting delivers the same bits as -1. The quoted 90
// is a text, not a number, so the default 604800 applies.
INSTANTIATE_TEST_SUITE_P(Values, RetentionSecondsTextTest,
                         testing::Values(StoredSettingCase{L"", L"604800"},
                                         StoredSettingCase{L"dword:0000005a", L"90"},
                                         StoredSettingCase{L"dword:00000000", L"0"},
                                         StoredSettingCase{L"dword:ffffffff", L"4294967295"},
                                         StoredSettingCase{L"\"90\"", L"604800"}));

class EnableCollectionTextTest : public testing::TestWithParam<StoredSettingCase> {};

TEST_P(EnableCollectionTextTest, GivesZeroOnlyForAStoredZero) {
  RegistryFile registry;
  if (!GetParam().data.empty()) registry.SetRaw(L"aec", GetParam().data);
  std::wstring out = L"stale";
  GetEnableCollectionText(out);
  EXPECT_EQ(out, GetParam().text);
}

// The stored 2 and ffffffff both give "1", so the result is a flag and not the number's own text.
// The quoted 0 is not a stored number and leaves the default "1".
INSTANTIATE_TEST_SUITE_P(Values, EnableCollectionTextTest,
                         testing::Values(StoredSettingCase{L"", L"1"},
                                         StoredSettingCase{L"dword:00000000", L"0"},
                                         StoredSettingCase{L"dword:00000001", L"1"},
                                         StoredSettingCase{L"dword:00000002", L"1"},
                                         StoredSettingCase{L"dword:ffffffff", L"1"},
                                         StoredSettingCase{L"\"0\"", L"1"}));

}  // namespace
