#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <string>

namespace vesk::test {

// A throw-away folder standing in for /proc or /sys, filled file by file by a test.
class FakeTree {
 public:
  FakeTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-tree-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~FakeTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  FakeTree& write(const std::string& relative, const std::string& text) {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return *this;
  }
  void remove(const std::string& relative) { std::filesystem::remove_all(root_ / relative); }

 private:
  std::filesystem::path root_;
};

// What an item occupies on disk (st_blocks × 512), the link itself for a symbolic link; 0 when
// it cannot be examined.
inline uint64_t allocatedBytes(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return static_cast<uint64_t>(status.st_blocks) * 512;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VESK_FIXTURES_DIR) / name;
}

}  // namespace vesk::test
