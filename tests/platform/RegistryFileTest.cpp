/*
 * Checks the RegistryFile fixture together with the registry calls that read what it holds. The
 * tests change values through the fixture and read them back through a key opened afterwards,
 * since a change is expected to show at the next open. Outside Windows the registry is a file
 * named by TEVDS_REGISTRY_FILE, a variable the fixture sets while it lives and puts back at its
 * end.
 */
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "tests/support/fixtures/Environment.h"
#include "tests/support/fixtures/RegistryFile.h"

namespace {

// The default key below HKEY_LOCAL_MACHINE.
const wchar_t kSettingsKey[] =
    L"SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL";

// Asks for the size with a null buffer first, then reads that many bytes, and returns the first
// error met. When the value is missing, data keeps its earlier contents, so the result has to be
// looked at before the data.
LONG ReadValue(const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
  HKEY key = nullptr;
  LONG result =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ | KEY_WOW64_32KEY, &key);
  if (result != ERROR_SUCCESS) return result;
  DWORD size = 0;
  result = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    data->resize(size);
    result = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  }
  RegCloseKey(key);
  return result;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; after a failed read
// the answer is 0.
DWORD ReadDword(const wchar_t* name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(ReadValue(name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  DWORD value = 0;
  // The size check keeps memcpy from reading beyond data that is shorter than a DWORD.
  if (data.size() == sizeof(value)) memcpy(&value, data.data(), sizeof(value));
  return value;
}

TEST(RegistryFileTest, ValuesAreReadableAndChangesShowAtNextOpen) {
  RegistryFile registry;
  registry.SetDword(L"dbRetryCount", 3);
  registry.SetString(L"Quoted", L"C:\\path \"x\"");
  // The notation of registry files: type 7 is REG_MULTI_SZ, and the bytes are the letter a and two
  // NULs as 16-bit little-endian units.
  registry.SetRaw(L"Multi", L"hex(7):61,00,00,00,00,00");
#if !defined(_WIN32)
  EXPECT_TRUE(TevRegCheckFile(registry.Path().c_str(), nullptr));
#endif
  EXPECT_EQ(ReadDword(L"dbRetryCount"), 3u);

  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(ReadValue(L"Quoted", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Reading the bytes as a C string relies on the stored data including its terminating NUL.
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(data.data()), L"C:\\path \"x\"");
  ASSERT_EQ(ReadValue(L"Multi", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // Three characters in the platform's own width: 6 bytes where wchar_t has two, 12 where it has
  // four.
  EXPECT_EQ(data.size(), 3 * sizeof(wchar_t));

  registry.SetDword(L"dbRetryCount", 5);
  EXPECT_EQ(ReadDword(L"dbRetryCount"), 5u);
  registry.Remove(L"dbRetryCount");
  EXPECT_EQ(ReadValue(L"dbRetryCount", &type, &data), ERROR_FILE_NOT_FOUND);
  registry.Clear();
  EXPECT_EQ(ReadValue(L"Quoted", &type, &data), ERROR_FILE_NOT_FOUND);
}

// ReadValue gives ERROR_FILE_NOT_FOUND for a missing key as well as for a missing value, so this
// test opens the key itself to show that it is there.
TEST(RegistryFileTest, EmptyFileHoldsKeyWithoutValues) {
  RegistryFile registry;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryFileTest, OtherKeyAndEnvironmentRestored) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: there the registry is the file that TEVDS_REGISTRY_FILE names";
#else
  // Gives the fixture an earlier value to put back when its block ends.
  SetEnv("TEVDS_REGISTRY_FILE", "/nonexistent/outer.reg");
  std::string path;
  {
    RegistryFile registry(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere");
    path = registry.Path();
    EXPECT_EQ(std::string(getenv("TEVDS_REGISTRY_FILE")), path);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Elsewhere", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(std::string(getenv("TEVDS_REGISTRY_FILE")), "/nonexistent/outer.reg");
  EXPECT_FALSE(TevRegCheckFile(path.c_str(), nullptr));
  // The other case: a variable that was not set before must be unset again afterwards, not left
  // behind empty.
  UnsetEnv("TEVDS_REGISTRY_FILE");
  { RegistryFile registry; }
  EXPECT_EQ(getenv("TEVDS_REGISTRY_FILE"), nullptr);
#endif
}

// The settings of a second reader live under a key of their own in the same file,
// beside the main key's values, and survive changes to those.
TEST(RegistryFileTest, ValuesUnderAnotherKeyStayBesideTheMainKey) {
  RegistryFile registry;
  registry.SetDword(L"scpcto", 300);
  registry.SetStringUnder(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint", L"Interfaces",
                          L"lo,tv0");
  // The same name again replaces the value, so lo is expected below. Clear must then empty the
  // main key alone: scpcto is gone, Interfaces is still there.
  registry.SetStringUnder(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint", L"Interfaces",
                          L"lo");
  registry.Clear();
#if !defined(_WIN32)
  EXPECT_TRUE(TevRegCheckFile(registry.Path().c_str(), nullptr));
#endif

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\tevds\\ControlPoint", 0,
                          KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  wchar_t text[16] = {};
  // Counted in bytes, not characters.
  DWORD size = sizeof(text);
  EXPECT_EQ(
      RegQueryValueExW(key, L"Interfaces", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, L"lo");
  std::vector<BYTE> data;
  EXPECT_EQ(ReadValue(L"scpcto", &type, &data), ERROR_FILE_NOT_FOUND);
}

}  // namespace
