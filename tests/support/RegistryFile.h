// RegistryFile: gives a test a registry of its own. It writes a .reg file into a
// temporary folder and points TEVDS_REGISTRY_FILE at it, so that RegOpenKeyExW and
// RegQueryValueExW in the code under test read the values the test chose.
//
//   RegistryFile registry;                        // the library's settings key
//   registry.SetDword(L"dbRetryCount", 3);
//   registry.SetString(L"Name", L"a \"quoted\" text");
//   registry.SetRaw(L"Paths", L"hex(7):41,00,00,00,00,00");
//   ... run the code under test ...
//   registry.SetDword(L"dbRetryCount", 5);        // seen by the next RegOpenKeyExW
//
// Every change rewrites the file at once (by writing a new file and renaming it over
// the old one, so a reader never sees half a file). The values live under one key,
// by default kDefaultKey. The file is removed, and TEVDS_REGISTRY_FILE restored to
// its previous value or unset, when the object goes.
//
// Threads: the setters may be called while other threads read the registry. The
// constructor and destructor change the environment, so create and destroy the
// object while no other thread reads the registry or the environment. At most one
// RegistryFile should be alive at a time.
//
// Tests should never read the machine's real settings in /etc/tevds: create a
// RegistryFile (an empty one stands for "nothing configured") in every test that
// reaches code which reads the registry.
//
// On Windows there is no file: the keys are written into the system registry
// (HKEY_LOCAL_MACHINE, in the 32-bit view that the library reads; a key named under
// SOFTWARE\WOW6432Node\ is written where it is named), every key is emptied first and
// deleted when the object goes, and Path() is empty. As the registry is shared by
// every process, a RegistryFile holds a lock between processes for its lifetime, so
// that test programs run in parallel never see each other's values. Data given to
// SetRaw must then be valid .reg data other than "-".
#ifndef TEVDS_TESTS_SUPPORT_REGISTRYFILE_H_
#define TEVDS_TESTS_SUPPORT_REGISTRYFILE_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "tests/support/TempDir.h"

class RegistryFile {
 public:
  // The key the library reads its settings from.
  static const wchar_t kDefaultKey[];

  // Writes a file holding `key` (a full path starting with HKEY_LOCAL_MACHINE\)
  // with no values yet, and points TEVDS_REGISTRY_FILE at it. Throws
  // std::runtime_error when the file cannot be written.
  explicit RegistryFile(const std::wstring& key = kDefaultKey);
  ~RegistryFile();
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  // Each setter adds the value `name`, or replaces the value of that name (the
  // name compared exactly), and rewrites the file. Throws std::runtime_error when
  // the file cannot be written.
  void SetDword(const std::wstring& name, DWORD value);                // "name"=dword:...
  void SetString(const std::wstring& name, const std::wstring& text);  // REG_SZ, escaped
  // `data` is written after "name"= as it stands, e.g. L"hex(2):41,00,00,00",
  // L"hex:01,02" or L"-", so that any type or even malformed data can be set.
  void SetRaw(const std::wstring& name, const std::wstring& data);
  // Removes the value `name` (nothing happens when there is none) and rewrites.
  void Remove(const std::wstring& name);
  // Removes every value and rewrites.
  void Clear();

  // Adds or replaces the REG_SZ value `name` under another key `key` (a full path
  // starting with HKEY_LOCAL_MACHINE\), which the file then holds after the main key:
  // for the settings of another reader, such as the control-point component's.
  // Clear and Remove leave such values alone. Throws as the setters above.
  void SetStringUnder(const std::wstring& key, const std::wstring& name, const std::wstring& text);

  // The file's path, as TEVDS_REGISTRY_FILE holds it.
  const std::string& Path() const { return path_; }

 private:
  using Values = std::vector<std::pair<std::wstring, std::wstring>>;

  static void Set(Values* values, const std::wstring& name, const std::wstring& data);
  void Set(const std::wstring& name, const std::wstring& data);
  void Write() const;

  // What Write() needs on the system in use: the file, or the registry and its lock.
  void Open();
  void Close();

  TempDir folder_;
  std::string path_;
  void* registryLock_ = nullptr;
  std::wstring key_;
  // (name, data after the '=') in the order first set.
  Values values_;
  // The other keys, in the order first set, with their values.
  std::vector<std::pair<std::wstring, Values>> otherKeys_;
  bool hadPrevious_ = false;
  std::string previous_;
};

#endif  // TEVDS_TESTS_SUPPORT_REGISTRYFILE_H_
