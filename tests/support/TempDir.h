// TempDir: a fresh folder under $TMPDIR (or /tmp; on Windows the system's temporary
// folder), removed with its contents when the object goes.
#ifndef TEVDS_TESTS_SUPPORT_TEMPDIR_H_
#define TEVDS_TESTS_SUPPORT_TEMPDIR_H_

#include <stdlib.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

class TempDir {
 public:
  TempDir() : path_(MakeFolder()) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  static std::string MakeFolder() {
#if defined(_WIN32)
    // No mkdtemp here: a random name, taken by whoever creates the folder first.
    const std::string base = std::filesystem::temp_directory_path().generic_string();
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = base + "/tevds-test-" + std::to_string(seed());
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) return path;
    }
    throw std::runtime_error("no temporary folder could be made");
#else
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/tevds-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
#endif
  }

  std::string path_;
};

#endif  // TEVDS_TESTS_SUPPORT_TEMPDIR_H_
