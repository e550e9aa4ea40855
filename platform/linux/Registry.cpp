/*
 * Answers registry opens and queries from a .reg file. An open gets the parsed tree from the
 * shared cache, joins the parent's path with the subkey, resolves the result in the requested view
 * and puts that key's path and values in the handle table. A query then reads this snapshot and
 * goes back to the file only for HKEY_LOCAL_MACHINE itself. The checking and listing functions at
 * the end parse a named file afresh, past both cache and table.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "platform/HostSetupKeys.h"
#include "platform/Platform.h"
#include "platform/linux/RegFileParser.h"
#include "platform/linux/RegistryFileCache.h"
#include "platform/linux/RegistryKeyTable.h"
#include "platform/linux/RegistryView.h"
#include "platform/linux/Unicode.h"

using tevds_platform::OpenedKey;
using tevds_platform::RegFileParser;
using tevds_platform::RegistryKeyTable;
using tevds_platform::RegistryTree;
using tevds_platform::RegistryValues;

namespace {

std::string RegistryFilePath() {
  const char* path = getenv(host_setup::RegistryFileVariable);
  // A variable set to an empty string counts as unset. The environment is consulted at each load,
  // so a changed variable takes effect at the next open.
  return path != nullptr && *path != '\0' ? path : host_setup::DefaultRegistryFile;
}

// Reads the whole file; 0 on success, else the errno of the failure.
int ReadWholeFile(const char* path, std::string* content) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno;
  const int error = tevds_platform::RegistryFileCache::ReadWhole(file, content);
  close(file);
  return error;
}

// The registry as the file holds it now.
LONG LoadRegistry(std::shared_ptr<const RegistryTree>* keys) {
  return tevds_platform::RegistryFileCache::Instance().Load(RegistryFilePath(), keys);
}

// The upper-cased path of `subKey` below `base`; trailing backslashes are dropped.
std::wstring JoinPath(const std::wstring& base, LPCWSTR subKey) {
  std::wstring sub = subKey == nullptr ? L"" : subKey;
  while (!sub.empty() && sub.back() == L'\\') sub.pop_back();
  // An empty subkey names the base key itself, so opening it yields a second handle to the same
  // key.
  if (sub.empty()) return base;
  sub = tevds_platform::UpperCase(sub);
  // Only the subkey needs upper-casing, as `base` comes from an opened key: "SOFTWARE" and "Acme\"
  // give "SOFTWARE\ACME". The root has an empty path and must not add a leading backslash.
  return base.empty() ? sub : base + L'\\' + sub;
}

// The values of `key`: a snapshot taken at its opening, or, for
// HKEY_LOCAL_MACHINE itself, those of the root as the file holds them now.
LONG ValuesOf(HKEY key, std::shared_ptr<const OpenedKey>* opened) {
  if (key != HKEY_LOCAL_MACHINE) {
    *opened = RegistryKeyTable::Instance().Find(key);
    return *opened ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  std::shared_ptr<const RegistryTree> keys;
  const LONG result = LoadRegistry(&keys);
  if (result != ERROR_SUCCESS) return result;
  *opened =
      std::make_shared<OpenedKey>(OpenedKey{std::wstring(), keys->Values(RegistryTree::Root)});
  return ERROR_SUCCESS;
}

// The caller must have ruled out a null `size` with a non-null `data`. The type is stored even
// when the buffer proves too small.
LONG DeliverValue(const tevds_platform::RegistryValue& value, LPDWORD type, LPBYTE data,
                  LPDWORD size) {
  if (type != nullptr) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  // The capacity has to be read before *size is overwritten. With 12 bytes of data and a buffer of
  // 8, *size becomes 12 and the buffer stays untouched.
  const DWORD capacity = *size;
  *size = needed;
  if (capacity < needed) return ERROR_MORE_DATA;
  // An empty vector may return a null data(), which memcpy must not be given even for 0 bytes.
  if (needed > 0) memcpy(data, value.data.data(), needed);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::wstring base;
  if (root != HKEY_LOCAL_MACHINE) {
    std::shared_ptr<const OpenedKey> parent = RegistryKeyTable::Instance().Find(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    // This is the path the parent was found at, so a parent redirected to the 32-bit view has its
    // subkeys looked up there too.
    base = parent->path;
  }
  try {
    std::shared_ptr<const RegistryTree> keys;
    const LONG loaded = LoadRegistry(&keys);
    if (loaded != ERROR_SUCCESS) return loaded;
    const std::wstring path = JoinPath(base, subKey);
    std::wstring foundPath;
    const size_t found = tevds_platform::FindKeyInView(*keys, path, access, &foundPath);
    if (found == RegistryTree::None) return ERROR_FILE_NOT_FOUND;
    *result = RegistryKeyTable::Instance().Add(
        std::make_shared<OpenedKey>(OpenedKey{foundPath, keys->Values(found)}));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  if (reserved != nullptr || (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  try {
    std::shared_ptr<const OpenedKey> opened;
    const LONG result = ValuesOf(key, &opened);
    if (result != ERROR_SUCCESS) return result;
    // `opened` shares ownership of the snapshot, so this reference holds even if another thread
    // closes the key meanwhile.
    const RegistryValues& values = opened->values;
    auto found = values.find(tevds_platform::UpperCase(name == nullptr ? L"" : name));
    if (found == values.end()) return ERROR_FILE_NOT_FOUND;
    return DeliverValue(found->second, type, data, size);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegCloseKey(HKEY key) {
  // The predefined key has no entry in the table, so closing it succeeds without effect.
  if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return RegistryKeyTable::Instance().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Parses into a tree that is then dropped; only the verdict and message remain. Unlike an open, a
// missing file is an error here.
bool TevRegCheckFile(const char* path, std::string* error) {
  if (path == nullptr) {
    if (error != nullptr) *error = "no file named";
    return false;
  }
  std::string content;
  const int readError = ReadWholeFile(path, &content);
  if (readError != 0) {
    if (error != nullptr) *error = std::string("cannot read ") + path + ": " + strerror(readError);
    return false;
  }
  RegistryTree keys;
  return RegFileParser::Parse(content, &keys, error);
}

unsigned long TevRegFileLoads() { return tevds_platform::RegistryFileCache::Instance().Loads(); }

bool TevRegListFile(const char* path, std::vector<TevRegFileValue>* values, std::string* error) {
  if (path == nullptr || values == nullptr) {
    if (error != nullptr) *error = "no file named";
    return false;
  }
  try {
    std::string content;
    const int readError = ReadWholeFile(path, &content);
    if (readError != 0) {
      if (error != nullptr) {
        *error = std::string("cannot read ") + path + ": " + strerror(readError);
      }
      return false;
    }
    RegistryTree keys;
    return RegFileParser::Parse(content, &keys, error, values);
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = "out of memory";
    return false;
  }
}
