/*
 * Checks BuildIdentityHeaderValues on plain inputs, without a registry, a finder or the machine's
 * real host name. Each HeaderCase carries the inputs and the two expected strings, and one
 * parameterized test compares them exactly. The cases cover the choice between ASCII and non-ASCII
 * host names, the padding of the encoded name, and settings that are empty or contain the header's
 * own delimiters.
 */
#include <string>

#include "gtest/gtest.h"
#include "upnp/IdentityHeaders.h"

namespace {

IdentitySettings Defaults() {
  // The order is version, company, model, model version; they come out as av, cn, mn and mv.
  return IdentitySettings{L"5.0", L"Velmor Corporation", L"Velmor Linkhaven SDK", L"1.0.00"};
}

struct HeaderCase {
  const char* what;
  std::wstring hostName;
  IdentitySettings settings;
  std::wstring clientInfo;
  std::wstring physicalUnitInfo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in HeaderCase's namespace; a
// failing case is then shown by its label.
void PrintTo(const HeaderCase& value, std::ostream* out) { *out << value.what; }

class IdentityHeaderValuesTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(IdentityHeaderValuesTest, BuildsBothValuesCharacterForCharacter) {
  IdentityHeaderValues values = BuildIdentityHeaderValues(GetParam().hostName, GetParam().settings);
  EXPECT_EQ(values.clientInfo, GetParam().clientInfo);
  EXPECT_EQ(values.physicalUnitInfo, GetParam().physicalUnitInfo);
}

// Follows av directly when the host name is not ASCII, because hn is then left out.
const wchar_t kDefaultTail[] =
    L"cn=\"Velmor Corporation\";mn=\"Velmor Linkhaven SDK\";mv=\"1.0.00\";";

// One character above U+007F switches the form: hn disappears, pa becomes the fixed ZEMRA, and pl
// carries the name as Base64 of its UTF-8 bytes. U+00C4 is the bytes C3 84, which give w4Q=; x
// with U+1F600 is 1 + 4 bytes, so a single = pads it.
INSTANTIATE_TEST_SUITE_P(
    HostNamesAndSettings, IdentityHeaderValuesTest,
    testing::Values(
        HeaderCase{"ASCII host name", L"abc", Defaults(),
                   L"av=5.0;hn=\"abc\";cn=\"Velmor Corporation\";mn=\"Velmor Linkhaven SDK\";"
                   L"mv=\"1.0.00\";",
                   L"pa=\"abc\""},
        HeaderCase{"non-ASCII host name", L"\u00C4", Defaults(),
                   L"av=5.0;cn=\"Velmor Corporation\";mn=\"Velmor Linkhaven SDK\";mv=\"1.0.00\";",
                   L"pa=\"ZEMRA\";pl=w4Q="},
        HeaderCase{"empty host name counts as ASCII", L"", Defaults(),
                   std::wstring(L"av=5.0;hn=\"\";") + kDefaultTail, L"pa=\"\""},
        // UTF-8 lengths 3k, 3k + 1 and 3k + 2 bytes: no padding, "==", "=".
        HeaderCase{"3 UTF-8 bytes", L"\u00C4a", Defaults(), std::wstring(L"av=5.0;") + kDefaultTail,
                   L"pa=\"ZEMRA\";pl=w4Rh"},
        HeaderCase{"4 UTF-8 bytes", L"\u00C4\u00C4", Defaults(),
                   std::wstring(L"av=5.0;") + kDefaultTail, L"pa=\"ZEMRA\";pl=w4TDhA=="},
        HeaderCase{"5 UTF-8 bytes", L"\u00C4ab\u0080", Defaults(),
                   std::wstring(L"av=5.0;") + kDefaultTail, L"pa=\"ZEMRA\";pl=w4RhYsKA"},
        HeaderCase{"a character beyond the basic plane", L"x\U0001F600", Defaults(),
                   std::wstring(L"av=5.0;") + kDefaultTail, L"pa=\"ZEMRA\";pl=ePCfmIA="},
        HeaderCase{"U+007F is still ASCII", L"a\u007F", Defaults(),
                   std::wstring(L"av=5.0;hn=\"a\u007F\";") + kDefaultTail, L"pa=\"a\u007F\""},
        HeaderCase{"settings replace the defaults unchanged", L"pc-1",
                   IdentitySettings{L"6.1b", L"Acme", L"Model X", L"2"},
                   L"av=6.1b;hn=\"pc-1\";cn=\"Acme\";mn=\"Model X\";mv=\"2\";", L"pa=\"pc-1\""},
        HeaderCase{"present but empty settings are used as empty", L"h",
                   IdentitySettings{L"", L"", L"", L""}, L"av=;hn=\"h\";cn=\"\";mn=\"\";mv=\"\";",
                   L"pa=\"h\""},
        HeaderCase{"quotes and semicolons are not escaped", L"a\"b;c",
                   IdentitySettings{L"1;2", L"\"q\"", L"m", L"v"},
                   L"av=1;2;hn=\"a\"b;c\";cn=\"\"q\"\";mn=\"m\";mv=\"v\";", L"pa=\"a\"b;c\""}));

}  // namespace
