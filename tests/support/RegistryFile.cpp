/*
 * Keeps a test's registry values in memory and writes out the whole set after each change. The
 * setters alter values_ or otherKeys_ and then call Write, while host values sit in a process-wide
 * list that SetHostValue changes before it rewrites the files alive. AliveFiles holds the objects
 * by age, and Open and Close use it to hand the registry from one file to another. Open, Close and
 * Write exist twice: one set makes a .reg file named by an environment variable, the other, for
 * Windows, writes real keys under a lock between processes.
 */
#include "tests/support/RegistryFile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/Environment.h"
#include "tests/support/Utf8.h"

const wchar_t RegistryFile::kDefaultKey[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL";

const wchar_t RegistryFile::kDatabaseKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Database";

namespace {

// The RegistryFiles alive, oldest first, and the database they name.
std::vector<RegistryFile*>& AliveFiles() {
  static std::vector<RegistryFile*> files;
  return files;
}
// The host values, by key and name, in the order first set.
std::vector<std::pair<std::pair<std::wstring, std::wstring>, std::wstring>>& HostValues() {
  static std::vector<std::pair<std::pair<std::wstring, std::wstring>, std::wstring>> values;
  return values;
}

// Escapes backslashes and quotes as .reg text needs: a"b\c becomes "a\"b\\c" with its outer
// quotes. Value names go through here as well as string data.
std::wstring Quote(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') quoted.push_back(L'\\');
    quoted.push_back(c);
  }
  return quoted + L"\"";
}

}  // namespace

// The object joins AliveFiles after Open has returned, because Open on Windows takes an empty list
// to mean that this is the first file and the lock is still to be taken.
RegistryFile::RegistryFile(const std::wstring& key) : key_(key) {
  Open();
  AliveFiles().push_back(this);
}

RegistryFile::~RegistryFile() { Close(); }

void RegistryFile::SetHostValue(const std::wstring& key, const std::wstring& name,
                                const std::wstring& text) {
  auto& values = HostValues();
  auto found = std::find_if(values.begin(), values.end(), [&](const auto& value) {
    return value.first.first == key && value.first.second == name;
  });
  // The old entry is erased before the new one is appended, so a changed value moves to the end of
  // the list, and an empty text is simply a removal.
  if (found != values.end()) values.erase(found);
  if (!text.empty()) values.push_back({{key, name}, text});
  for (const RegistryFile* file : AliveFiles()) file->Write();
}

RegistryFile::HostValue::HostValue(const std::wstring& key, const std::wstring& name,
                                   const std::wstring& text)
    : key_(key), name_(name) {
  // The old text has to be read before SetHostValue overwrites it. When there is none, previous_
  // stays empty, and passing that back in the destructor removes the value. HostValues for the
  // same name must therefore go in the reverse order of their making.
  for (const auto& value : HostValues()) {
    if (value.first.first == key && value.first.second == name) previous_ = value.second;
  }
  SetHostValue(key, name, text);
}

RegistryFile::HostValue::~HostValue() { SetHostValue(key_, name_, previous_); }

bool RegistryFile::AnyAlive() { return !AliveFiles().empty(); }

void RegistryFile::SetDword(const std::wstring& name, DWORD value) { Set(name, DwordData(value)); }

std::wstring RegistryFile::DwordData(DWORD value) {
  wchar_t digits[16];
  // Eight hexadecimal digits, padded with zeros: 255 gives dword:000000ff. That is 14 characters
  // and the terminator, which fit the 16 of the buffer.
  swprintf(digits, 16, L"dword:%08x", static_cast<unsigned>(value));
  return digits;
}

void RegistryFile::SetString(const std::wstring& name, const std::wstring& text) {
  Set(name, Quote(text));
}

void RegistryFile::SetRaw(const std::wstring& name, const std::wstring& data) { Set(name, data); }

void RegistryFile::Remove(const std::wstring& name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it->first == name) {
      values_.erase(it);
      break;
    }
  }
  Write();
}

void RegistryFile::Clear() {
  values_.clear();
  Write();
}

void RegistryFile::SetStringUnder(const std::wstring& key, const std::wstring& name,
                                  const std::wstring& text) {
  SetRawUnder(key, name, Quote(text));
}

void RegistryFile::SetDwordUnder(const std::wstring& key, const std::wstring& name, DWORD value) {
  SetRawUnder(key, name, DwordData(value));
}

void RegistryFile::SetRawUnder(const std::wstring& key, const std::wstring& name,
                               const std::wstring& data) {
  auto found = otherKeys_.begin();
  while (found != otherKeys_.end() && found->first != key) ++found;
  // insert returns the position of the new entry, which is needed because growing the vector can
  // invalidate the old iterator.
  if (found == otherKeys_.end()) found = otherKeys_.insert(found, {key, Values()});
  Set(&found->second, name, data);
  Write();
}

// Replaces the data in place, so a value set again keeps its position; a new name goes to the end.
void RegistryFile::Set(Values* values, const std::wstring& name, const std::wstring& data) {
  bool replaced = false;
  for (auto& value : *values) {
    if (value.first == name) {
      value.second = data;
      replaced = true;
    }
  }
  if (!replaced) values->emplace_back(name, data);
}

void RegistryFile::Set(const std::wstring& name, const std::wstring& data) {
  Set(&values_, name, data);
  Write();
}

#if !defined(_WIN32)

void RegistryFile::Open() {
  path_ = folder_.File("registry.reg");
  // The file is written before the variable names it, so a reader that follows the variable finds
  // a complete file.
  Write();
  const char* previous = getenv("TEVDS_REGISTRY_FILE");
  hadPrevious_ = previous != nullptr;
  // The text is copied because the pointer from getenv may no longer be valid once the variable is
  // set again.
  if (hadPrevious_) previous_ = previous;
  SetEnv("TEVDS_REGISTRY_FILE", path_.c_str());
}

void RegistryFile::Close() {
  std::vector<RegistryFile*>& alive = AliveFiles();
  auto self = std::find(alive.begin(), alive.end(), this);
  if (self == alive.end()) return;
  auto next = std::next(self);
  // Files may go in any order, so this works like taking a link out of a chain. With A, B and C
  // alive, closing B gives C the path of A to restore and leaves the variable on C; closing C
  // later sets it back to A.
  if (next != alive.end()) {
    (*next)->hadPrevious_ = hadPrevious_;
    (*next)->previous_ = previous_;
  } else if (hadPrevious_) {
    SetEnv("TEVDS_REGISTRY_FILE", previous_.c_str());
  } else {
    UnsetEnv("TEVDS_REGISTRY_FILE");
  }
  alive.erase(self);
}

void RegistryFile::Write() const {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[" + key_ + L"]\r\n";
  for (const auto& value : values_) text += Quote(value.first) + L"=" + value.second + L"\r\n";
  // Each host value gets a section of its own, even when several share a key. The sections of
  // otherKeys_ come after them so that they can set the same value otherwise.
  for (const auto& value : HostValues()) {
    text += L"\r\n[" + value.first.first + L"]\r\n" + Quote(value.first.second) + L"=" +
            Quote(value.second) + L"\r\n";
  }
  for (const auto& other : otherKeys_) {
    text += L"\r\n[" + other.first + L"]\r\n";
    for (const auto& value : other.second) {
      text += Quote(value.first) + L"=" + value.second + L"\r\n";
    }
  }
  // The staging file lies in the same folder as the target, so the rename stays within one file
  // system and replaces the old file in a single step.
  const std::string staging = path_ + ".new";
  {
    // Binary mode leaves the \r\n line ends as they were built. The block closes the stream before
    // the rename.
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out << Utf8(text);
    if (!out.flush()) throw std::runtime_error("cannot write " + staging);
  }
  if (rename(staging.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error("cannot rename " + staging + " to " + path_);
  }
}

#else  // Windows: the system registry.

namespace {

// The name of the lock that RegistryFile objects of all processes share.
const wchar_t kLockName[] = L"Local\\tevds-tests-registry";
const wchar_t kRootPrefix[] = L"HKEY_LOCAL_MACHINE\\";
const wchar_t kWow6432Prefix[] = L"SOFTWARE\\WOW6432NODE\\";

[[noreturn]] void Fail(const std::wstring& what) {
  throw std::runtime_error("RegistryFile: " + Utf8(what));
}

// A key path below HKEY_LOCAL_MACHINE and the view it is written in: a path that
// names WOW6432Node stands as it is, any other is the 32-bit view's.
struct KeyPlace {
  std::wstring path;
  REGSAM view;
};

// HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Database becomes SOFTWARE\tevds\Database in the 32-bit view. A
// path under SOFTWARE\WOW6432Node gets the 64-bit view, where it is reached under the name it
// spells out.
KeyPlace PlaceOf(const std::wstring& fullPath) {
  if (fullPath.compare(0, wcslen(kRootPrefix), kRootPrefix) != 0) {
    Fail(L"not a key of HKEY_LOCAL_MACHINE: " + fullPath);
  }
  KeyPlace place{fullPath.substr(wcslen(kRootPrefix)), KEY_WOW64_32KEY};
  // Key names do not depend on case in the registry, so the comparison uses an upper-case copy and
  // place.path keeps its spelling.
  std::wstring upper = place.path;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  if (upper.compare(0, wcslen(kWow6432Prefix), kWow6432Prefix) == 0) {
    place.view = KEY_WOW64_64KEY;
  }
  return place;
}

// A value as the .reg notation gives it: dword:XXXXXXXX, "text" (with \\ and \"
// escapes), hex:.. and hex(N):.. byte lists.
struct TypedData {
  DWORD type;
  std::vector<BYTE> bytes;
};

// Turns .reg data into the type and bytes that RegSetValueExW takes: dword:0000000a becomes a
// REG_DWORD of four bytes holding 10. Data in none of the known forms throws through Fail.
TypedData ParseData(const std::wstring& data) {
  TypedData parsed{REG_NONE, {}};
  if (data.compare(0, 6, L"dword:") == 0) {
    const DWORD value = static_cast<DWORD>(std::stoul(data.substr(6), nullptr, 16));
    parsed.type = REG_DWORD;
    parsed.bytes.resize(sizeof(value));
    memcpy(parsed.bytes.data(), &value, sizeof(value));
    return parsed;
  }
  if (data.size() >= 2 && data.front() == L'"' && data.back() == L'"') {
    std::wstring text;
    for (size_t i = 1; i + 1 < data.size(); ++i) {
      // Drops the backslash and takes the next character as it is, so "a\"b" yields a"b. The bound
      // keeps the closing quote from being taken as the escaped character.
      if (data[i] == L'\\' && i + 2 < data.size()) ++i;
      text.push_back(data[i]);
    }
    parsed.type = REG_SZ;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminating null is part of the stored data: two characters take six bytes with the
    // two-byte wchar_t of Windows.
    parsed.bytes.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return parsed;
  }
  size_t list = 0;
  if (data.compare(0, 4, L"hex:") == 0) {
    parsed.type = REG_BINARY;
    list = 4;
  } else if (data.compare(0, 4, L"hex(") == 0 && data.find(L"):") != std::wstring::npos) {
    const size_t close = data.find(L"):");
    // The number in the brackets is the type in hexadecimal: for hex(7):41,00 the type is 7 and
    // the bytes start at index 7.
    parsed.type = static_cast<DWORD>(std::stoul(data.substr(4, close - 4), nullptr, 16));
    list = close + 2;
  } else {
    Fail(L"data the registry cannot hold: " + data);
  }
  // Each step covers two digits and a comma. For hex:01,02 it reads at 4 and 7 and then stops; an
  // empty list gives a value without bytes.
  for (size_t at = list; at < data.size(); at += 3) {
    parsed.bytes.push_back(static_cast<BYTE>(std::stoul(data.substr(at, 2), nullptr, 16)));
  }
  return parsed;
}

// RegDeleteTreeW cannot choose a view: the key is opened in its view, emptied, and
// deleted there.
void DeleteKey(const KeyPlace& place) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), 0, KEY_ALL_ACCESS | place.view, &key) !=
      ERROR_SUCCESS) {
    // A key that cannot be opened, such as one already gone, counts as deleted.
    return;
  }
  // With a null subkey this removes the values and subkeys of the open key but not the key itself,
  // and RegDeleteKeyExW needs a key without subkeys.
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), place.view, 0);
}

void WriteKey(const std::wstring& fullPath,
              const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  const KeyPlace place = PlaceOf(fullPath);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | place.view, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    Fail(L"cannot create " + fullPath);
  }
  // The key holds exactly `values`: those written before are removed first.
  RegDeleteTreeW(key, nullptr);
  for (const auto& value : values) {
    if (value.second == L"-") continue;  // the .reg notation of a deleted value
    const TypedData data = ParseData(value.second);
    if (RegSetValueExW(key, value.first.c_str(), 0, data.type, data.bytes.data(),
                       static_cast<DWORD>(data.bytes.size())) != ERROR_SUCCESS) {
      // Fail throws, so the handle is closed first.
      RegCloseKey(key);
      Fail(L"cannot write " + value.first + L" under " + fullPath);
    }
  }
  RegCloseKey(key);
}

// The keys written into the registry, so that they can all be taken out again.
std::vector<std::wstring>& WrittenKeys() {
  static std::vector<std::wstring> keys;
  return keys;
}

void WriteTracked(const std::wstring& fullPath,
                  const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  WriteKey(fullPath, values);
  auto& written = WrittenKeys();
  // Each Write comes through here again for the same keys, so a path is recorded once.
  if (std::find(written.begin(), written.end(), fullPath) == written.end()) {
    written.push_back(fullPath);
  }
}

void DeleteWrittenKeys() {
  for (const std::wstring& key : WrittenKeys()) DeleteKey(PlaceOf(key));
  WrittenKeys().clear();
}

// The lock between processes, held from the first RegistryFile of the process to the
// last.
HANDLE registryLock = nullptr;

}  // namespace

void RegistryFile::Open() {
  // The lock is taken for the first file of the process; nested files rely on it being held
  // already. A Windows mutex belongs to the thread that waited for it, so the last file must be
  // closed on the thread that made the first.
  if (AliveFiles().empty()) {
    HANDLE lock = CreateMutexW(nullptr, FALSE, kLockName);
    if (lock == nullptr) Fail(L"cannot create the registry lock");
    // A test that died holding the lock leaves it abandoned, which hands it over too.
    const DWORD waited = WaitForSingleObject(lock, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(lock);
      Fail(L"cannot take the registry lock");
    }
    registryLock = lock;
  }
  // The newest file is the registry, as on Linux: the older ones' keys go meanwhile.
  DeleteWrittenKeys();
  // Write does nothing unless this object is the last in AliveFiles, so it is added for the call
  // and taken off again; the constructor then adds it for good.
  AliveFiles().push_back(this);
  Write();
  AliveFiles().pop_back();
}

void RegistryFile::Close() {
  std::vector<RegistryFile*>& alive = AliveFiles();
  auto self = std::find(alive.begin(), alive.end(), this);
  if (self == alive.end()) return;
  // Worked out before the erase, which invalidates self. An older file has no keys in the
  // registry, so closing it leaves the registry alone.
  const bool newest = std::next(self) == alive.end();
  alive.erase(self);
  if (newest) {
    DeleteWrittenKeys();
    // The next older file becomes the newest, and its values, including changes made while it was
    // covered, are written back.
    if (!alive.empty()) alive.back()->Write();
  }
  // The lock is given up after the keys are gone, so the next process does not find them.
  if (alive.empty()) {
    ReleaseMutex(registryLock);
    CloseHandle(registryLock);
    registryLock = nullptr;
  }
}

// Only the newest file alive is in the registry. Each key is written once, with the
// values that the file would list for it, a later one replacing an earlier one.
void RegistryFile::Write() const {
  if (AliveFiles().empty() || AliveFiles().back() != this) return;
  std::vector<std::pair<std::wstring, Values>> keys = {{key_, values_}};
  // Merges by key before anything is written, because WriteKey empties a key first: a second write
  // of the same key would wipe out the values of the first. A Path given both as a host value and
  // through SetStringUnder ends up as one entry with the latter's text.
  auto add = [&keys](const std::wstring& key, const std::wstring& name, const std::wstring& data) {
    auto found = keys.begin();
    while (found != keys.end() && found->first != key) ++found;
    if (found == keys.end()) found = keys.insert(found, {key, Values()});
    Set(&found->second, name, data);
  };
  for (const auto& value : HostValues())
    add(value.first.first, value.first.second, Quote(value.second));
  for (const auto& other : otherKeys_) {
    for (const auto& value : other.second) add(other.first, value.first, value.second);
  }
  for (const auto& key : keys) WriteTracked(key.first, key.second);
}

#endif
