/*
 * Puts mounts over a folder for the lifetime of an object. Each constructor notes in mounted_
 * whether its mount succeeded, and the destructor unmounts only then, so a failed mount never
 * takes another one off the folder.
 */
#include "tests/tools/MountedFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

ReadOnlyMount::ReadOnlyMount(const std::string& folder) : folder_(folder) {
  mounted_ = mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
  // Linux ignores MS_RDONLY on the call that makes the bind, so a second call has to remount it
  // read-only. If that one fails, mounted_ stays true and the bind is still undone.
  if (mounted_ &&
      mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    ADD_FAILURE() << "remount read-only: " << strerror(errno);
  }
  if (!mounted_) ADD_FAILURE() << "bind mount of " << folder << ": " << strerror(errno);
}

ReadOnlyMount::~ReadOnlyMount() {
  // MNT_DETACH takes the mount off the folder at once, even when a file in it is still open.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : folder_(folder) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) ADD_FAILURE() << "tmpfs on " << folder << ": " << strerror(errno);
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() const {
  const int file = open((folder_ + "/filling").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0) << strerror(errno);
  const std::string block(4096, 'x');
  // A short or failed write halves the size, from 4096 down to 1, so that room smaller than a
  // block is used up too.
  for (size_t size = block.size(); size > 0; size /= 2) {
    while (write(file, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  close(file);
}
