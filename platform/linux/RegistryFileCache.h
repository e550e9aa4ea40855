// RegistryFileCache: the parsed registry file, kept until the file changes.
//
// The registry is read at every RegOpenKeyExW and by every reader of a setting, so
// the file is parsed again only when another file is named or the named file has
// changed (another inode, size, modification or status-change time); otherwise the
// keys parsed before are handed out. The file's times move in steps of the kernel's
// clock tick, so two changes within one step can leave them equal: a file changed
// less than a second before it was parsed is parsed again at every use until it is
// older. The keys are immutable and shared: a caller
// keeps the snapshot it was given while the file is replaced.
//
// Thread safe.
#ifndef TEVDS_PLATFORM_LINUX_REGISTRYFILECACHE_H_
#define TEVDS_PLATFORM_LINUX_REGISTRYFILECACHE_H_

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/RegFileParser.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class RegistryFileCache {
 public:
  // The cache of the process; never destroyed.
  static RegistryFileCache& Instance();

  RegistryFileCache(const RegistryFileCache&) = delete;
  RegistryFileCache& operator=(const RegistryFileCache&) = delete;

  // The keys of the file at `path`: ERROR_SUCCESS and *keys; a missing file (or a
  // missing folder on its path) is an empty registry. ERROR_ACCESS_DENIED when it may
  // not be read, ERROR_BADDB when it cannot be read or parsed.
  LONG Load(const std::string& path, std::shared_ptr<const RegistryTree>* keys);

  // Reads the open file `file` to its end into *content; 0, or the errno of the failure.
  static int ReadWhole(int file, std::string* content);
  // How often a file was read and parsed so far.
  unsigned long Loads();

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};

    bool operator==(const Identity& other) const;
  };

  RegistryFileCache() = default;

  static Identity IdentityOf(const struct stat& info);
  // Reads and parses the open file `file`; sets *keys or returns the failure.
  static LONG Parse(int file, std::shared_ptr<const RegistryTree>* keys);

  std::mutex mutex_;
  std::string path_;
  Identity identity_;
  // Whether identity_ tells every later change of the file (see above).
  bool settled_ = false;
  LONG result_ = ERROR_BADDB;
  std::shared_ptr<const RegistryTree> keys_;
  unsigned long loads_ = 0;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_REGISTRYFILECACHE_H_
