#include "tests/support/RegistryFile.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

std::wstring Quote(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') quoted.push_back(L'\\');
    quoted.push_back(c);
  }
  return quoted + L"\"";
}

}  // namespace

RegistryFile::RegistryFile(const std::wstring& key)
    : path_(folder_.File("registry.reg")), key_(key) {
  Write();
  const char* previous = getenv("TEVDS_REGISTRY_FILE");
  hadPrevious_ = previous != nullptr;
  if (hadPrevious_) previous_ = previous;
  setenv("TEVDS_REGISTRY_FILE", path_.c_str(), 1);
  AliveFiles().push_back(this);
}

RegistryFile::~RegistryFile() { RestoreEnvironment(); }

void RegistryFile::RestoreEnvironment() {
  std::vector<RegistryFile*>& alive = AliveFiles();
  auto self = std::find(alive.begin(), alive.end(), this);
  if (self == alive.end()) return;
  auto next = std::next(self);
  if (next != alive.end()) {
    (*next)->hadPrevious_ = hadPrevious_;
    (*next)->previous_ = previous_;
  } else if (hadPrevious_) {
    setenv("TEVDS_REGISTRY_FILE", previous_.c_str(), 1);
  } else {
    unsetenv("TEVDS_REGISTRY_FILE");
  }
  alive.erase(self);
}

void RegistryFile::SetHostValue(const std::wstring& key, const std::wstring& name,
                                const std::wstring& text) {
  auto& values = HostValues();
  auto found = std::find_if(values.begin(), values.end(), [&](const auto& value) {
    return value.first.first == key && value.first.second == name;
  });
  if (found != values.end()) values.erase(found);
  if (!text.empty()) values.push_back({{key, name}, text});
  for (const RegistryFile* file : AliveFiles()) file->Write();
}

RegistryFile::HostValue::HostValue(const std::wstring& key, const std::wstring& name,
                                   const std::wstring& text)
    : key_(key), name_(name) {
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
  if (found == otherKeys_.end()) found = otherKeys_.insert(found, {key, Values()});
  Set(&found->second, name, data);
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

void RegistryFile::Write() const {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[" + key_ + L"]\r\n";
  for (const auto& value : values_) text += Quote(value.first) + L"=" + value.second + L"\r\n";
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
