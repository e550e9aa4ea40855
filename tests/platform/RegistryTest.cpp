/*
 * Checks the Linux registry calls against .reg files that the tests write, and the computer name
 * call against the machine's host name. The fixture points an environment variable at a path in
 * its own folder, so a test writes text and then opens a key; opening is what makes the layer read
 * the file. Query runs a complete open, size query, read and close, while tests about handles,
 * views or refused arguments make those calls directly. Two parameterised suites hold the tables:
 * one of value syntax with the expected bytes, one of malformed files with the line that the error
 * must name.
 */
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "tests/support/fixtures/Environment.h"
#include "tests/support/fixtures/HostName.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/recorders/PeakMemory.h"

namespace {

// The registry as a .reg file is the Linux platform's own; on Windows the tests
// through RegistryFile (RegistryFileTest, SettingsTest) cover the system registry.
#if defined(_WIN32)
TEST(RegistryTest, ReadsTheRegistryFromARegFile) {
  GTEST_SKIP() << "Linux only: there the registry is a .reg file (TEVDS_REGISTRY_FILE)";
}
#else

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
// Backslashes in a key line stand single in the file; the doubling here is C++ escaping. Only
// quoted value texts double them in the file itself.
const char kKeyLine[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test Vendor\\Product]\r\n";
// The same path without its root, which callers pass separately as a handle.
const wchar_t kKey[] = L"SOFTWARE\\Test Vendor\\Product";

// Copies memory in the machine's own byte order, so a DWORD of 5 compares equal to {5, 0, 0, 0} on
// a little-endian machine.
std::vector<BYTE> Bytes(const void* data, size_t size) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(bytes, bytes + size);
}

// The bytes RegQueryValueExW delivers for a text: wchar_t units, NULs included.
std::vector<BYTE> WideBytes(const std::wstring& text) {
  // size() counts embedded NULs as well, so L"a\0b\0\0" built with length 5 gives 20 bytes where
  // wchar_t has four.
  return Bytes(text.data(), text.size() * sizeof(wchar_t));
}

// Outcome of one Query. If the open or the size query fails, `result` holds that error and `data`
// stays empty.
struct Read {
  LONG result = ERROR_SUCCESS;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Points TEVDS_REGISTRY_FILE at a file of the test's own for the test's duration.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* previous = getenv("TEVDS_REGISTRY_FILE");
    hadPrevious_ = previous != nullptr;
    // Copied into a string because the pointer from getenv may not survive the later change of the
    // variable.
    if (hadPrevious_) previous_ = previous;
    path_ = folder_.File("test.reg");
    // Names the file without creating it; until a test writes it, the registry file is missing,
    // which one test below relies on.
    SetEnv("TEVDS_REGISTRY_FILE", path_.c_str());
  }
  void TearDown() override {
    // Restores the variable exactly, since it belongs to the whole process and later tests would
    // otherwise read a path in this test's folder.
    if (hadPrevious_) {
      SetEnv("TEVDS_REGISTRY_FILE", previous_.c_str());
    } else {
      UnsetEnv("TEVDS_REGISTRY_FILE");
    }
  }

  void WriteFile(const std::string& content) {
    // Binary mode keeps line ends and UTF-16 bytes as given, and truncation makes each call
    // replace the file. The stream closes on return, so the text is on disk before the next open.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // A file with the header, the test key, and `lines` below it.
  void WriteValues(const std::string& lines) { WriteFile(kHeader + std::string(kKeyLine) + lines); }

  // Opens HKEY_LOCAL_MACHINE\`key` and reads `name` as a caller would: size first,
  // then the data.
  Read Query(const wchar_t* key, const wchar_t* name) {
    Read read;
    HKEY opened = nullptr;
    read.result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened);
    // Nothing was opened, so there is no handle to close.
    if (read.result != ERROR_SUCCESS) return read;
    DWORD size = 0;
    read.result = RegQueryValueExW(opened, name, nullptr, &read.type, nullptr, &size);
    if (read.result == ERROR_SUCCESS) {
      // For an empty value data() may be null, which turns the second call into another size
      // query; it still succeeds and leaves the size at 0.
      read.data.resize(size);
      read.result = RegQueryValueExW(opened, name, nullptr, &read.type, read.data.data(), &size);
      EXPECT_EQ(size, read.data.size());
    }
    // Runs after a failed query too, so no path leaks the handle. The result is checked apart from
    // read.result, which keeps the query's own error.
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    return read;
  }

  TempDir folder_;
  std::string path_;

 private:
  // Tells a variable that was unset from one set to an empty text; previous_ alone would be empty
  // for both.
  bool hadPrevious_ = false;
  std::string previous_;
};

struct TypeCase {
  // The text after the equals sign; the test puts the value name before it and the line end after
  // it.
  const char* line;
  DWORD type;
  std::vector<BYTE> data;
};

// GoogleTest finds this by argument-dependent lookup and shows the .reg text for a failing case
// instead of the struct's raw bytes.
void PrintTo(const TypeCase& value, std::ostream* out) { *out << value.line; }

class RegistryTypeTest : public RegistryTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(RegistryTypeTest, DeliversTypeAndData) {
  WriteValues(std::string("\"Value\"=") + GetParam().line + "\r\n");
  const Read read = Query(kKey, L"Value");
  // Stops here on failure, as type and data mean nothing without a successful read.
  ASSERT_EQ(read.result, ERROR_SUCCESS);
  EXPECT_EQ(read.type, GetParam().type);
  EXPECT_EQ(read.data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryTypeTest,
    testing::Values(TypeCase{"dword:0000000a", REG_DWORD, {0x0a, 0, 0, 0}},
                    TypeCase{"dword:FFFFFFFE", REG_DWORD, {0xfe, 0xff, 0xff, 0xff}},
                    TypeCase{"\"text\"", REG_SZ, WideBytes(std::wstring(L"text\0", 5))},
                    TypeCase{"\"\"", REG_SZ, WideBytes(std::wstring(L"\0", 1))},
                    TypeCase{"\"C:\\\\dir\\\\ \\\"q\\\"\"", REG_SZ,
                             WideBytes(std::wstring(L"C:\\dir\\ \"q\"\0", 12))},
                    TypeCase{"\"Gr\xc3\xbc\xc3\x9f"
                             "e\"",
                             REG_SZ, WideBytes(std::wstring(L"Gr\u00fc\u00dfe\0", 6))},
                    TypeCase{"hex:01,ff,00", REG_BINARY, {0x01, 0xff, 0x00}},
                    TypeCase{"hex:", REG_BINARY, {}},
                    TypeCase{"hex(2):25,00,41,00,25,00,00,00", REG_EXPAND_SZ,
                             WideBytes(std::wstring(L"%A%\0", 4))},
                    TypeCase{"hex(7):61,00,00,00,62,00,63,00,00,00,00,00", REG_MULTI_SZ,
                             WideBytes(std::wstring(L"a\0bc\0\0", 6))},
                    // A surrogate pair in the UTF-16LE bytes becomes one wchar_t.
                    TypeCase{"hex(1):3d,d8,00,de,00,00", REG_SZ,
                             WideBytes(std::wstring(L"\U0001F600\0", 2))},
                    TypeCase{"hex(b):01,02,03,04,05,06,07,08", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
                    TypeCase{"hex(0):", REG_NONE, {}},
                    TypeCase{"hex(4):2a,00,00,00", REG_DWORD, {0x2a, 0, 0, 0}},
                    TypeCase{"hex(1f):aa", 0x1f, {0xaa}}));

TEST_F(RegistryTest, ReadsCommentsBlankLinesSeveralKeysAndDefaultValue) {
  WriteFile(std::string(kHeader) +
            "; settings for the tests\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\First]\r\n"
            "\"Shared\"=dword:00000001\r\n"
            "@=\"first default\"\r\n"
            "\r\n"
            "   ; an indented comment\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Second]\r\n"
            "\"Shared\"=dword:00000002\r\n"
            "\"Shared\"=dword:00000003\r\n");
  EXPECT_EQ(Query(L"SOFTWARE\\First", L"Shared").data, (std::vector<BYTE>{1, 0, 0, 0}));
  // The key lists the value twice, as 2 and then 3; the later line wins.
  EXPECT_EQ(Query(L"SOFTWARE\\Second", L"Shared").data, (std::vector<BYTE>{3, 0, 0, 0}));
  // A null name and an empty one both ask for the default value, written as @ in the file. The
  // cast gives the list a single element type.
  for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
    const Read read = Query(L"SOFTWARE\\First", name);
    EXPECT_EQ(read.type, REG_SZ);
    EXPECT_EQ(read.data, WideBytes(std::wstring(L"first default\0", 14)));
  }
  // This key exists but has no @ line, so the query fails; in the next check the open itself
  // fails. Both give the same code.
  EXPECT_EQ(Query(L"SOFTWARE\\Second", nullptr).result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(L"SOFTWARE\\Third", L"Shared").result, ERROR_FILE_NOT_FOUND);
}

// Case is ignored in the root name, the key path and the value name, beyond ASCII too: the UTF-8
// bytes c3 84 are a capital A umlaut, asked for below in lower case.
TEST_F(RegistryTest, NamesCompareCaseInsensitively) {
  WriteFile(std::string(kHeader) +
            "[hkey_local_machine\\Software\\Mixed Case]\r\n"
            "\"RetryCount\"=dword:00000007\r\n"
            "\"\xc3\x84rger\"=dword:00000008\r\n");
  EXPECT_EQ(Query(L"SOFTWARE\\MIXED CASE", L"retrycount").data, (std::vector<BYTE>{7, 0, 0, 0}));
  // The trailing backslash of the path is accepted and changes nothing.
  EXPECT_EQ(Query(L"software\\mixed case\\", L"\u00e4RGER").data, (std::vector<BYTE>{8, 0, 0, 0}));
}

// A backslash at the line end continues the value, and the next line's indent is skipped. The
// three pieces hold 4 + 4 + 2 bytes, five UTF-16 units: a, NUL, b, NUL, NUL.
TEST_F(RegistryTest, JoinsContinuationLines) {
  WriteValues(
      "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
      "  62,00,00,00,\\\r\n"
      "  00,00\r\n"
      "\"After\"=dword:00000001\r\n");
  const Read read = Query(kKey, L"Multi");
  EXPECT_EQ(read.type, REG_MULTI_SZ);
  EXPECT_EQ(read.data, WideBytes(std::wstring(L"a\0b\0\0", 5)));
  // Shows that joining ended with the value and did not swallow the entry after it.
  EXPECT_EQ(Query(kKey, L"After").result, ERROR_SUCCESS);
}

TEST_F(RegistryTest, ListedKeyImpliesParentsAndOpensRelativeToOpenedKey) {
  WriteValues("\"Value\"=dword:00000005\r\n");
  HKEY vendor = nullptr;
  // No line of the file lists this key; it exists only as the parent of the one that is listed.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test Vendor", 0, KEY_READ, &vendor),
            ERROR_SUCCESS);
  HKEY product = nullptr;
  ASSERT_EQ(RegOpenKeyExW(vendor, L"Product", 0, KEY_READ, &product), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof(value), type = 0;
  EXPECT_EQ(
      RegQueryValueExW(product, L"Value", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  // Starts as a non-null dummy, so the null seen afterwards proves that the failed open wrote the
  // output.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(vendor, L"Other", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(RegCloseKey(product), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(vendor), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeletionsAndOtherRootsLeaveNoValues) {
  // A minus before the root removes the key and the child listed above it, and a minus as the
  // value removes that one value. The last key has the same path under another root, so its value
  // must not appear under HKEY_LOCAL_MACHINE.
  WriteFile(std::string(kHeader) +
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone\\Child]\r\n"
            "\"A\"=dword:00000001\r\n"
            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\r\n"
            "\"A\"=dword:00000001\r\n"
            "\"B\"=dword:00000002\r\n"
            "\"A\"=-\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Kept]\r\n"
            "\"C\"=dword:00000003\r\n");
  EXPECT_EQ(Query(L"SOFTWARE\\Gone\\Child", L"A").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(L"SOFTWARE\\Gone", L"A").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(L"SOFTWARE\\Kept", L"A").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(L"SOFTWARE\\Kept", L"B").result, ERROR_SUCCESS);
  EXPECT_EQ(Query(L"SOFTWARE\\Kept", L"C").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MissingFileIsEmptyRegistry) {
  EXPECT_EQ(Query(kKey, L"Value").result, ERROR_FILE_NOT_FOUND);
  HKEY root = nullptr;
  // An empty subkey opens the root itself, which exists even when there is no file.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"", 0, KEY_READ, &root), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
  std::string error;
  // Opening takes a missing file for an empty registry, but the checker reports it as a failure
  // and names the path.
  EXPECT_FALSE(TevRegCheckFile(path_.c_str(), &error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
}

TEST_F(RegistryTest, ReadsUtf16LittleEndianWithBom) {
  const std::wstring text = std::wstring(L"Windows Registry Editor Version 5.00\r\n\r\n") +
                            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test Vendor\\Product]\r\n" +
                            L"\"Name\"=\"\u65e5\u672c \U0001F600\"\r\n" +
                            L"\"Path\"=hex(2):41,00,00,00\r\n";
  // The byte order mark for low byte first, the order in which the loop below writes each unit.
  std::string bytes = "\xff\xfe";
  for (wchar_t c : text) {
    // The characters of this text outside the BMP become surrogate pairs.
    std::vector<uint16_t> units;
    // For U+1F600 the offset is 0xF600: its upper bits give 0xD800 + 0x3D = 0xD83D, its low ten
    // bits 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      units = {static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)),
               static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    } else {
      units = {static_cast<uint16_t>(c)};
    }
    for (uint16_t unit : units) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  }
  WriteFile(bytes);
  // The error text is optional; null is accepted for it.
  EXPECT_TRUE(TevRegCheckFile(path_.c_str(), nullptr));
  EXPECT_EQ(Query(kKey, L"Name").data, WideBytes(std::wstring(L"\u65e5\u672c \U0001F600\0", 5)));
  EXPECT_EQ(Query(kKey, L"Path").data, WideBytes(std::wstring(L"A\0", 2)));
}

TEST_F(RegistryTest, ReadsUtf8WithBomAndRegedit4) {
  // The UTF-8 mark comes before the header text, so it must be skipped before the header is
  // compared.
  WriteFile("\xef\xbb\xbf" + std::string(kHeader) + kKeyLine + "\"Name\"=\"caf\xc3\xa9\"\r\n");
  EXPECT_EQ(Query(kKey, L"Name").data, WideBytes(std::wstring(L"caf\u00e9\0", 5)));

  // In REGEDIT4 files the text types' hex data is 8-bit text, not UTF-16.
  WriteFile(std::string("REGEDIT4\r\n\r\n") + kKeyLine + "\"Path\"=hex(2):25,41,25,00\r\n");
  const Read read = Query(kKey, L"Path");
  EXPECT_EQ(read.type, REG_EXPAND_SZ);
  // The four bytes 25 41 25 00 become four characters; read as UTF-16 they would make only two.
  EXPECT_EQ(read.data, WideBytes(std::wstring(L"%A%\0", 4)));
}

struct BadFile {
  const char* content;
  // Counted from 1, with blank lines included.
  int line;
};

void PrintTo(const BadFile& value, std::ostream* out) { *out << "line " << value.line; }

class MalformedFileTest : public RegistryTest, public testing::WithParamInterface<BadFile> {};

TEST_P(MalformedFileTest, FailsWithBadDbAndNamesTheLine) {
  WriteFile(GetParam().content);
  HKEY key = reinterpret_cast<HKEY>(1);
  // The whole file is refused, even where the key asked for stands intact above the bad line.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(key, nullptr);
  std::string error;
  EXPECT_FALSE(TevRegCheckFile(path_.c_str(), &error));
  EXPECT_EQ(error.rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u) << error;
}

#define HEADER "Windows Registry Editor Version 5.00\r\n\r\n"
#define KEY "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n"
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFileTest,
    testing::Values(
        BadFile{"", 1}, BadFile{"Windows Registry Editor Version 4.00\r\n", 1},
        BadFile{"\r\n" HEADER KEY, 1}, BadFile{HEADER KEY "\"a\"=dword:xyz\r\n", 4},
        BadFile{HEADER KEY "\"a\"=dword:123456789\r\n", 4},
        BadFile{HEADER KEY "\"a\"=dword:\r\n", 4},
        BadFile{HEADER KEY "\"ok\"=dword:1\r\n\"a\"=\"open\r\n", 5},
        BadFile{HEADER KEY "\"a\"=\"bad \\n escape\"\r\n", 4},
        BadFile{HEADER KEY "\"a\"=\"x\" trailing\r\n", 4},
        BadFile{HEADER KEY "\"a\"=hex:01,zz\r\n", 4}, BadFile{HEADER KEY "\"a\"=hex:01,\r\n", 4},
        BadFile{HEADER KEY "\"a\"=hex:123\r\n", 4}, BadFile{HEADER KEY "\"a\"=hex(q):01\r\n", 4},
        BadFile{HEADER KEY "\"a\"=hex(2)01\r\n", 4}, BadFile{HEADER KEY "\"a\" dword:1\r\n", 4},
        BadFile{HEADER KEY "\"a\"=word:1\r\n", 4}, BadFile{HEADER KEY "junk\r\n", 4},
        BadFile{HEADER "\"a\"=dword:1\r\n", 3},
        BadFile{HEADER "[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n", 3},
        BadFile{HEADER "[HKEY_NOWHERE\\SOFTWARE]\r\n", 3}, BadFile{HEADER "[]\r\n", 3},
        // A continued entry is reported at its first line.
        BadFile{HEADER KEY "\"a\"=hex:01,\\\r\n  zz\r\n\"b\"=dword:1\r\n", 4}));
#undef KEY
#undef HEADER

TEST_F(RegistryTest, CheckFileAcceptsGoodFile) {
  WriteValues("\"a\"=dword:00000001\r\n");
  std::string error = "unchanged";
  EXPECT_TRUE(TevRegCheckFile(path_.c_str(), &error));
  // A null path is reported as a failure, like a file that cannot be read.
  EXPECT_FALSE(TevRegCheckFile(nullptr, &error));
}

TEST_F(RegistryTest, OpenedKeyIsSnapshotAndFileIsReadAtEachOpen) {
  WriteValues("\"a\"=dword:00000001\r\n");
  HKEY before = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &before), ERROR_SUCCESS);
  // Rewrites the file while `before` is still open; that handle must go on answering with the
  // value from its own open.
  WriteValues("\"a\"=dword:00000002\r\n");
  DWORD value = 0, size = sizeof(value);
  ASSERT_EQ(
      RegQueryValueExW(before, L"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Query(kKey, L"a").data, (std::vector<BYTE>{2, 0, 0, 0}));
  EXPECT_EQ(RegCloseKey(before), ERROR_SUCCESS);
}

// A key path of N parts is held once: a 16 KB path costs little, where keeping every
// parent's full path took memory in N squared (a quarter of a gigabyte here).
TEST_F(RegistryTest, ADeepKeyPathCostsMemoryInProportionToTheFile) {
  std::string path;
  std::wstring key;
  // Builds 8000 one-letter parts with 7999 separators, 15,999 characters. The full paths of all
  // levels would add up to 64 million characters, or 256 MB at four bytes each.
  for (int part = 0; part < 8000; ++part) {
    path += part == 0 ? "k" : "\\k";
    key += part == 0 ? L"k" : L"\\k";
  }
  WriteFile(kHeader + std::string("[HKEY_LOCAL_MACHINE\\") + path +
            "]\r\n\"a\"=dword:00000007\r\n");
  // Reset only once the file and key text exist, so that the growth measured is that of opening
  // and reading.
  PeakMemory::Reset();
  EXPECT_EQ(Query(key.c_str(), L"a").data, (std::vector<BYTE>{7, 0, 0, 0}));
  EXPECT_LT(PeakMemory::GrowthBytes(), 16u << 20);
}

// An unchanged file is parsed once, however often keys are opened; a change is seen
// at the next open.
TEST_F(RegistryTest, TheFileIsParsedOncePerChange) {
  WriteValues("\"a\"=dword:00000001\r\n");
  // A file changed within the last second is read again each time, as two changes
  // within one tick of the file clock would look alike.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Taken after the wait and before any open, since writing the file loads nothing. The first
  // Query then adds one load and the second adds none.
  const unsigned long loads = TevRegFileLoads();
  EXPECT_EQ(Query(kKey, L"a").data, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Query(kKey, L"a").data, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(TevRegFileLoads(), loads + 1);
  WriteValues("\"a\"=dword:00000002\r\n");
  // Queried just once after the change, as a second open of so fresh a file would load it again
  // and upset the count.
  EXPECT_EQ(Query(kKey, L"a").data, (std::vector<BYTE>{2, 0, 0, 0}));
  EXPECT_EQ(TevRegFileLoads(), loads + 2);
}

TEST_F(RegistryTest, QueryReportsSizesAndRefusesBadArguments) {
  WriteValues("\"s\"=\"abc\"\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  // Three characters and the NUL, in bytes.
  const DWORD needed = 4 * sizeof(wchar_t);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, REG_SZ);
  // With no outputs at all the call only tells whether the value exists.
  EXPECT_EQ(RegQueryValueExW(key, L"s", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  wchar_t text[4] = {L'x', L'x', L'x', L'x'};
  // One byte short of the need. The call fails but still reports the type and puts the full size
  // in `size`, so a caller can grow its buffer and retry.
  size = needed - 1;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"s", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(type, REG_SZ);
  size = needed;
  EXPECT_EQ(RegQueryValueExW(key, L"s", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, L"abc");

  // The reserved argument must be null; even a pointer to zero is refused.
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"s", &reserved, nullptr, nullptr, &size),
            ERROR_INVALID_PARAMETER);
  // A buffer without a size is refused, since its capacity would be unknown.
  EXPECT_EQ(RegQueryValueExW(key, L"s", nullptr, nullptr, reinterpret_cast<BYTE*>(text), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, L"missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// With KEY_WOW64_32KEY a key below SOFTWARE is read from SOFTWARE\WOW6432Node when
// the file holds it there (an export of 64-bit Windows), else where it is named (a
// file of 32-bit Windows); without it a path stands as it is.
TEST_F(RegistryTest, TheThirtyTwoBitViewIsWow6432NodeWhereTheFileHasIt) {
  struct Case {
    const char* keys;
    REGSAM access;
    std::vector<BYTE> expected;  // empty: not found
  };
  // The two keys hold different numbers, 0x40 plain and 0x20 under the node, so the value read
  // tells which of them was opened.
  const std::string both =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\r\n\"v\"=dword:00000040\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor\\App]\r\n\"v\"=dword:00000020\r\n";
  const std::string plainOnly =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\r\n\"v\"=dword:00000040\r\n";
  // The node's name is in capitals here, as its case must not matter either.
  const std::string wowOnly =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE\\Vendor\\App]\r\n\"v\"=dword:00000020\r\n";
  const Case cases[] = {
      {both.c_str(), KEY_READ | KEY_WOW64_32KEY, {0x20, 0, 0, 0}},
      {both.c_str(), KEY_READ, {0x40, 0, 0, 0}},
      {both.c_str(), KEY_READ | KEY_WOW64_64KEY, {0x40, 0, 0, 0}},
      {plainOnly.c_str(), KEY_READ | KEY_WOW64_32KEY, {0x40, 0, 0, 0}},
      {wowOnly.c_str(), KEY_READ | KEY_WOW64_32KEY, {0x20, 0, 0, 0}},
      {wowOnly.c_str(), KEY_READ, {}},
  };
  for (const Case& c : cases) {
    WriteFile(kHeader + std::string(c.keys));
    HKEY key = nullptr;
    const LONG opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App", 0, c.access, &key);
    SCOPED_TRACE(std::string(c.keys) + " access " + std::to_string(c.access));
    if (c.expected.empty()) {
      EXPECT_EQ(opened, ERROR_FILE_NOT_FOUND);
      // The failed open left no handle to query or close.
      continue;
    }
    ASSERT_EQ(opened, ERROR_SUCCESS);
    DWORD value = 0, size = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Bytes(&value, sizeof(value)), c.expected);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, InvalidKeysAndRootsAreRefused) {
  WriteValues("\"a\"=dword:00000001\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  DWORD size = 0;
  // The handle was closed above, so querying it, closing it again and opening a key below it must
  // each be refused.
  EXPECT_EQ(RegQueryValueExW(key, L"a", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, L"x", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  // Goes through uintptr_t to widen the 32-bit number to pointer size. Keys of this root may stand
  // in a file, but only HKEY_LOCAL_MACHINE can be opened.
  const HKEY currentUser = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
  EXPECT_EQ(RegOpenKeyExW(currentUser, L"SOFTWARE", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

#endif  // defined(_WIN32)

TEST(ComputerNameTest, SizeQueryThenReadGivesHostNameUpToFirstDot) {
  const std::string host = LocalHostName();
  // Without a dot find returns npos, and substr then keeps the whole name.
  const std::string expected = host.substr(0, host.find('.'));

  DWORD size = 0;
  // Clears the old error, so the code checked next must come from this call.
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  // A failed call reports the size with the NUL, a successful one the length without it: for a
  // host "abc" first 4, then 3.
  ASSERT_EQ(size, expected.size() + 1);

  std::wstring name(size, L'?');
  // One character too few; the call must fail and put the full size back in `small`.
  DWORD small = size - 1;
  EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, name.data(), &small));
  EXPECT_EQ(small, size);
  ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size));
  EXPECT_EQ(size, expected.size());
  // Still inside the string, which has room for one character more than the length now in `size`.
  EXPECT_EQ(name[size], L'\0');
  name.resize(size);
  // Widens the name one char at a time, which is right for ASCII host names.
  EXPECT_EQ(name, std::wstring(expected.begin(), expected.end()));
}

TEST(ComputerNameTest, OtherFormatsAreRefused) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: its platform layer implements the DNS host name alone";
#endif
  wchar_t buffer[64];
  DWORD size = 64;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without a size pointer the call fails even for the supported format.
  EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, buffer, nullptr));
}

}  // namespace
