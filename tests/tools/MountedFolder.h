// Mounts over a test's folder, in the private mount namespace the tool tests run in
// (tests/netns/netns-run), so the machine never sees them. Each is undone when the
// object goes; a mount that fails fails the test.
//
//   ReadOnlyMount: the folder made read-only by a read-only bind mount of itself, as
//     a file system remounted read-only would be for every file opened from then on
//     (files already open keep being written).
//   SmallDisk: a memory file system of `bytes` over the folder, which Fill() fills up,
//     as a full disk.
#ifndef TEVDS_TESTS_TOOLS_MOUNTEDFOLDER_H_
#define TEVDS_TESTS_TOOLS_MOUNTEDFOLDER_H_

#include <stddef.h>

#include <string>

class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::string& folder);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Writes a file of its own until the disk has no room left.
  void Fill() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

#endif  // TEVDS_TESTS_TOOLS_MOUNTEDFOLDER_H_
