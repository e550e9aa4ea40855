#include "platform/linux/RegistryFileCache.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace tevds_platform {

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An empty registry: the root key alone.
std::shared_ptr<const RegistryTree> EmptyRegistry() { return std::make_shared<RegistryTree>(); }

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Whether the file's last change lies far enough back (a second; the clock's tick is
// milliseconds) that a change after it would show in its times.
bool Settled(const struct stat& info) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t last = std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim));
  return Nanoseconds(now) - last >= 1000000000;
}

}  // namespace

bool RegistryFileCache::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

RegistryFileCache& RegistryFileCache::Instance() {
  static RegistryFileCache* cache = new RegistryFileCache();
  return *cache;
}

RegistryFileCache::Identity RegistryFileCache::IdentityOf(const struct stat& info) {
  Identity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = info.st_mtim;
  identity.changed = info.st_ctim;
  return identity;
}

// The file is opened first and identified through its descriptor, so the keys kept
// always belong to the identity kept with them, however the file is replaced meanwhile.
LONG RegistryFileCache::Load(const std::string& path, std::shared_ptr<const RegistryTree>* keys) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *keys = EmptyRegistry();
      return ERROR_SUCCESS;
    }
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_BADDB;
  }
  struct stat info;
  if (fstat(file, &info) != 0) {
    close(file);
    return ERROR_BADDB;
  }
  const Identity identity = IdentityOf(info);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!settled_ || path != path_ || !(identity == identity_)) {
    std::shared_ptr<const RegistryTree> parsed;
    ++loads_;
    result_ = Parse(file, &parsed);
    keys_ = std::move(parsed);
    // Running out of memory says nothing about the file: the next call tries again.
    path_ = result_ == ERROR_NOT_ENOUGH_MEMORY ? std::string() : path;
    identity_ = identity;
    settled_ = Settled(info);
  }
  close(file);
  if (result_ == ERROR_SUCCESS) *keys = keys_;
  return result_;
}

unsigned long RegistryFileCache::Loads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

int RegistryFileCache::ReadWhole(int file, std::string* content) {
  content->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    content->append(buffer, static_cast<size_t>(got));
  }
}

LONG RegistryFileCache::Parse(int file, std::shared_ptr<const RegistryTree>* keys) {
  try {
    std::string content;
    if (ReadWhole(file, &content) != 0) return ERROR_BADDB;
    auto parsed = std::make_shared<RegistryTree>();
    if (!RegFileParser::Parse(content, parsed.get(), nullptr)) return ERROR_BADDB;
    *keys = std::move(parsed);
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace tevds_platform
