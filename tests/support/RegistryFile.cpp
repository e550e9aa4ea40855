#include "tests/support/RegistryFile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/Environment.h"
#include "tests/support/Utf8.h"

const wchar_t RegistryFile::kDefaultKey[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL";

namespace {

std::wstring Quote(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') quoted.push_back(L'\\');
    quoted.push_back(c);
  }
  return quoted + L"\"";
}

}  // namespace

RegistryFile::RegistryFile(const std::wstring& key) : key_(key) { Open(); }

RegistryFile::~RegistryFile() { Close(); }

void RegistryFile::SetDword(const std::wstring& name, DWORD value) {
  wchar_t digits[16];
  swprintf(digits, 16, L"dword:%08x", static_cast<unsigned>(value));
  Set(name, digits);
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
  auto found = otherKeys_.begin();
  while (found != otherKeys_.end() && found->first != key) ++found;
  if (found == otherKeys_.end()) found = otherKeys_.insert(found, {key, Values()});
  Set(&found->second, name, Quote(text));
  Write();
}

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
  Write();
  const char* previous = getenv("TEVDS_REGISTRY_FILE");
  hadPrevious_ = previous != nullptr;
  if (hadPrevious_) previous_ = previous;
  SetEnv("TEVDS_REGISTRY_FILE", path_.c_str());
}

void RegistryFile::Close() {
  if (hadPrevious_) {
    SetEnv("TEVDS_REGISTRY_FILE", previous_.c_str());
  } else {
    UnsetEnv("TEVDS_REGISTRY_FILE");
  }
}

void RegistryFile::Write() const {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[" + key_ + L"]\r\n";
  for (const auto& value : values_) text += Quote(value.first) + L"=" + value.second + L"\r\n";
  for (const auto& other : otherKeys_) {
    text += L"\r\n[" + other.first + L"]\r\n";
    for (const auto& value : other.second) {
      text += Quote(value.first) + L"=" + value.second + L"\r\n";
    }
  }
  const std::string staging = path_ + ".new";
  {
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

KeyPlace PlaceOf(const std::wstring& fullPath) {
  if (fullPath.compare(0, wcslen(kRootPrefix), kRootPrefix) != 0) {
    Fail(L"not a key of HKEY_LOCAL_MACHINE: " + fullPath);
  }
  KeyPlace place{fullPath.substr(wcslen(kRootPrefix)), KEY_WOW64_32KEY};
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
      if (data[i] == L'\\' && i + 2 < data.size()) ++i;
      text.push_back(data[i]);
    }
    parsed.type = REG_SZ;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    parsed.bytes.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return parsed;
  }
  size_t list = 0;
  if (data.compare(0, 4, L"hex:") == 0) {
    parsed.type = REG_BINARY;
    list = 4;
  } else if (data.compare(0, 4, L"hex(") == 0 && data.find(L"):") != std::wstring::npos) {
    const size_t close = data.find(L"):");
    parsed.type = static_cast<DWORD>(std::stoul(data.substr(4, close - 4), nullptr, 16));
    list = close + 2;
  } else {
    Fail(L"data the registry cannot hold: " + data);
  }
  for (size_t at = list; at < data.size(); at += 3) {
    parsed.bytes.push_back(static_cast<BYTE>(std::stoul(data.substr(at, 2), nullptr, 16)));
  }
  return parsed;
}

void DeleteKey(const KeyPlace& place) {
  const LONG result = RegDeleteTreeW(HKEY_LOCAL_MACHINE, place.path.c_str());
  if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return;
  // RegDeleteTreeW cannot choose a view; open the key in its view and empty it.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), 0, KEY_ALL_ACCESS | place.view, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), place.view, 0);
}

void WriteKey(const std::wstring& fullPath,
              const std::vector<std::pair<std::wstring, std::wstring> >& values) {
  const KeyPlace place = PlaceOf(fullPath);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, place.path.c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | place.view, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    Fail(L"cannot create " + fullPath);
  }
  // The key holds exactly `values`: those written before are removed first.
  RegDeleteTreeW(key, nullptr);
  for (const auto& value : values) {
    const TypedData data = ParseData(value.second);
    if (RegSetValueExW(key, value.first.c_str(), 0, data.type, data.bytes.data(),
                       static_cast<DWORD>(data.bytes.size())) != ERROR_SUCCESS) {
      RegCloseKey(key);
      Fail(L"cannot write " + value.first + L" under " + fullPath);
    }
  }
  RegCloseKey(key);
}

}  // namespace

void RegistryFile::Open() {
  HANDLE lock = CreateMutexW(nullptr, FALSE, kLockName);
  if (lock == nullptr) Fail(L"cannot create the registry lock");
  // A test that died holding the lock leaves it abandoned, which hands it over too.
  const DWORD waited = WaitForSingleObject(lock, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(lock);
    Fail(L"cannot take the registry lock");
  }
  registryLock_ = lock;
  Write();
}

void RegistryFile::Close() {
  DeleteKey(PlaceOf(key_));
  for (const auto& other : otherKeys_) DeleteKey(PlaceOf(other.first));
  ReleaseMutex(static_cast<HANDLE>(registryLock_));
  CloseHandle(static_cast<HANDLE>(registryLock_));
}

void RegistryFile::Write() const {
  WriteKey(key_, values_);
  for (const auto& other : otherKeys_) WriteKey(other.first, other.second);
}

#endif
