#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/RegFileParser.h"
#include "platform/linux/RegistryKeyTable.h"
#include "platform/linux/Unicode.h"

using tevds_platform::OpenedKey;
using tevds_platform::RegFileParser;
using tevds_platform::RegistryKeyTable;
using tevds_platform::RegistryTree;
using tevds_platform::RegistryValues;

namespace {

const char kDefaultRegistryFile[] = "/etc/tevds/registry.reg";

std::string RegistryFilePath() {
  const char* path = getenv("TEVDS_REGISTRY_FILE");
  return path != nullptr && *path != '\0' ? path : kDefaultRegistryFile;
}

// Reads the rest of the open file `file`; 0 on success, else the errno of the failure.
int ReadRest(int file, std::string* content) {
  content->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : 0;
    content->append(buffer, static_cast<size_t>(got));
  }
}

// The registry as the file held it when it was last parsed, and what tells that the
// file has not changed since: the same file (device and inode), size and times. File
// times are coarse (a few milliseconds), so a file changed within a second before it
// was read is read again at the next use: two changes within one tick of the clock
// cannot then hide the second.
struct LoadedRegistry {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {0, 0};
  timespec changed = {0, 0};
  bool settled = false;
  LONG result = ERROR_SUCCESS;
  std::shared_ptr<const RegistryTree> tree;
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsUnchanged(const LoadedRegistry& loaded, const std::string& path, const struct stat& now) {
  return loaded.settled && loaded.path == path && loaded.device == now.st_dev &&
         loaded.inode == now.st_ino && loaded.size == now.st_size &&
         SameTime(loaded.modified, now.st_mtim) && SameTime(loaded.changed, now.st_ctim);
}

int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Whether the file's last change lies a second or more before `readAt`.
bool IsSettled(const struct stat& file, const timespec& readAt) {
  const int64_t newest = std::max(Nanoseconds(file.st_mtim), Nanoseconds(file.st_ctim));
  return Nanoseconds(readAt) - newest >= 1000000000;
}

std::mutex loadLock;
LoadedRegistry& Loaded() {
  static LoadedRegistry* loaded = new LoadedRegistry();
  return *loaded;
}
std::atomic<unsigned long> fileLoads{0};

std::shared_ptr<const RegistryTree> EmptyRegistry() {
  static const std::shared_ptr<const RegistryTree>* empty =
      new std::shared_ptr<const RegistryTree>(std::make_shared<RegistryTree>());
  return *empty;
}

// Closes a file descriptor on every way out.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads and parses the open `file`, whose state is `now`, into `loaded`.
void Reload(const OpenFile& file, const std::string& path, const struct stat& now,
            LoadedRegistry* loaded) {
  timespec readAt = {0, 0};
  clock_gettime(CLOCK_REALTIME, &readAt);
  std::string content;
  auto parsed = std::make_shared<RegistryTree>();
  const bool good =
      ReadRest(file.Get(), &content) == 0 && RegFileParser::Parse(content, parsed.get(), nullptr);
  ++fileLoads;
  loaded->path = path;
  loaded->device = now.st_dev;
  loaded->inode = now.st_ino;
  loaded->size = now.st_size;
  loaded->modified = now.st_mtim;
  loaded->changed = now.st_ctim;
  loaded->settled = IsSettled(now, readAt);
  loaded->result = good ? ERROR_SUCCESS : ERROR_BADDB;
  loaded->tree = good ? std::move(parsed) : nullptr;
}

// The registry as the file holds it now, parsed again only when the file changed. A
// missing file is an empty registry.
LONG LoadRegistry(std::shared_ptr<const RegistryTree>* tree) {
  const std::string path = RegistryFilePath();
  const OpenFile file(path);
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *tree = EmptyRegistry();
      return ERROR_SUCCESS;
    }
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB;
  }
  struct stat now;
  if (fstat(file.Get(), &now) != 0) return ERROR_BADDB;
  std::lock_guard<std::mutex> hold(loadLock);
  LoadedRegistry& loaded = Loaded();
  if (!IsUnchanged(loaded, path, now)) Reload(file, path, now, &loaded);
  *tree = loaded.tree;
  return loaded.result;
}

// The upper-cased path of `subKey` below `base`; trailing backslashes are dropped.
std::wstring JoinPath(const std::wstring& base, LPCWSTR subKey) {
  std::wstring sub = subKey == nullptr ? L"" : subKey;
  while (!sub.empty() && sub.back() == L'\\') sub.pop_back();
  if (sub.empty()) return base;
  sub = tevds_platform::UpperCase(sub);
  return base.empty() ? sub : base + L'\\' + sub;
}

// The values of `key`: a snapshot taken at its opening, or, for
// HKEY_LOCAL_MACHINE itself, those of the root as the file holds them now.
LONG ValuesOf(HKEY key, std::shared_ptr<const OpenedKey>* opened) {
  if (key != HKEY_LOCAL_MACHINE) {
    *opened = RegistryKeyTable::Instance().Find(key);
    return *opened ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }
  std::shared_ptr<const RegistryTree> tree;
  const LONG result = LoadRegistry(&tree);
  if (result != ERROR_SUCCESS) return result;
  *opened =
      std::make_shared<OpenedKey>(OpenedKey{std::wstring(), tree->Values(RegistryTree::kRoot)});
  return ERROR_SUCCESS;
}

LONG DeliverValue(const tevds_platform::RegistryValue& value, LPDWORD type, LPBYTE data,
                  LPDWORD size) {
  if (type != nullptr) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  const DWORD capacity = *size;
  *size = needed;
  if (capacity < needed) return ERROR_MORE_DATA;
  if (needed > 0) memcpy(data, value.data.data(), needed);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::wstring base;
  if (root != HKEY_LOCAL_MACHINE) {
    std::shared_ptr<const OpenedKey> parent = RegistryKeyTable::Instance().Find(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    base = parent->path;
  }
  try {
    std::shared_ptr<const RegistryTree> tree;
    const LONG loaded = LoadRegistry(&tree);
    if (loaded != ERROR_SUCCESS) return loaded;
    const std::wstring path = JoinPath(base, subKey);
    const size_t found = tree->Find(path);
    if (found == RegistryTree::kNone) return ERROR_FILE_NOT_FOUND;
    *result = RegistryKeyTable::Instance().Add(
        std::make_shared<OpenedKey>(OpenedKey{path, tree->Values(found)}));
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
    const RegistryValues& values = opened->values;
    auto found = values.find(tevds_platform::UpperCase(name == nullptr ? L"" : name));
    if (found == values.end()) return ERROR_FILE_NOT_FOUND;
    return DeliverValue(found->second, type, data, size);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return RegistryKeyTable::Instance().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool TevRegCheckFile(const char* path, std::string* error) {
  if (path == nullptr) {
    if (error != nullptr) *error = "no file named";
    return false;
  }
  std::string content;
  const OpenFile file(path);
  const int readError = file.Get() < 0 ? errno : ReadRest(file.Get(), &content);
  if (readError != 0) {
    if (error != nullptr) *error = std::string("cannot read ") + path + ": " + strerror(readError);
    return false;
  }
  RegistryTree tree;
  return RegFileParser::Parse(content, &tree, error);
}

unsigned long TevRegFileLoads() { return fileLoads.load(); }
