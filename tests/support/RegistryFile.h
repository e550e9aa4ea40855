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
// A host's set-up is part of every registry file: the values given to SetHostValue
// (the database of a TestDatabase, the diagnostics a test turns on) are written into
// each RegistryFile alive and each one made later, before the keys set with
// SetStringUnder, which may set them otherwise.
//
// Threads: the setters may be called while other threads read the registry. The
// constructor and destructor change the environment, so create and destroy the
// object while no other thread reads the registry or the environment. RegistryFiles
// may nest: TEVDS_REGISTRY_FILE names the newest one alive, and a TestDatabase
// made without a RegistryFile alive keeps one of its own.
//
// Tests should never read the machine's real settings in /etc/tevds: create a
// RegistryFile (an empty one stands for "nothing configured") in every test that
// reaches code which reads the registry.
//
// On Windows there is no file: the keys of the newest RegistryFile alive are written
// into the system registry (HKEY_LOCAL_MACHINE, in the 32-bit view that the library
// reads; a key named under SOFTWARE\WOW6432Node\ is written where it is named), each
// key emptied first, and taken out again when the file is no longer the newest, and
// Path() is empty. As the registry is shared by every process, the RegistryFiles of
// a process hold a lock between processes from the first one made to the last one
// gone, so that test programs run in parallel never see each other's values. Data
// given to SetRaw must then be valid .reg data ("-" leaves the value out).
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
  // As SetRaw, under another key `key`.
  void SetRawUnder(const std::wstring& key, const std::wstring& name, const std::wstring& data);
  // As SetDword, under another key `key`.
  void SetDwordUnder(const std::wstring& key, const std::wstring& name, DWORD value);

  // The key of the host's database setting, value "Path" (REG_SZ).
  static const wchar_t kDatabaseKey[];

  // The file's path, as TEVDS_REGISTRY_FILE holds it.
  const std::string& Path() const { return path_; }

  // Sets the REG_SZ value `name` under `key` (a full path starting with
  // HKEY_LOCAL_MACHINE\) in every RegistryFile alive and each one made from now on;
  // an empty `text` removes the value from them. Rewrites the files.
  static void SetHostValue(const std::wstring& key, const std::wstring& name,
                           const std::wstring& text);
  // Whether any RegistryFile is alive.
  static bool AnyAlive();

  // A host value for as long as the object lives; the value it replaced comes back.
  class HostValue {
   public:
    HostValue(const std::wstring& key, const std::wstring& name, const std::wstring& text);
    ~HostValue();
    HostValue(const HostValue&) = delete;
    HostValue& operator=(const HostValue&) = delete;

   private:
    std::wstring key_;
    std::wstring name_;
    std::wstring previous_;
  };

 private:
  using Values = std::vector<std::pair<std::wstring, std::wstring>>;

  static void Set(Values* values, const std::wstring& name, const std::wstring& data);
  static std::wstring DwordData(DWORD value);
  void Set(const std::wstring& name, const std::wstring& data);
  // Writes the file, or on Windows the keys into the registry when this is the
  // newest file alive.
  void Write() const;
  // Make the file and point TEVDS_REGISTRY_FILE at it (on Windows: take the lock
  // between processes and write the keys), and undo that: TEVDS_REGISTRY_FILE names
  // what it named before this file again, or the file made after this one takes
  // that duty over while it lives on.
  void Open();
  void Close();

  TempDir folder_;
  std::string path_;
  std::wstring key_;
  // (name, data after the '=') in the order first set.
  Values values_;
  // The other keys, in the order first set, with their values.
  std::vector<std::pair<std::wstring, Values>> otherKeys_;
  bool hadPrevious_ = false;
  std::string previous_;
};

#endif  // TEVDS_TESTS_SUPPORT_REGISTRYFILE_H_
