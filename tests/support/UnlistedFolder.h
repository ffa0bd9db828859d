#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace vesk::test {

// `folder` made one that others may search but not list (mode 0311, as a root-owned 0711 folder
// above a home), with `top`, a folder above it, searchable by others too, so that a child run as
// another user (reportFromAChildAs) can reach through it. Its mode is given back when this goes.
class UnlistedFolder {
 public:
  UnlistedFolder(std::filesystem::path folder, const std::filesystem::path& top) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    fs::permissions(top, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    made_ = ::chmod(folder_.c_str(), 0311) == 0;
  }
  ~UnlistedFolder() { ::chmod(folder_.c_str(), 0755); }
  UnlistedFolder(const UnlistedFolder&) = delete;
  UnlistedFolder& operator=(const UnlistedFolder&) = delete;

  bool made() const { return made_; }

 private:
  std::filesystem::path folder_;
  bool made_ = false;
};

}  // namespace vesk::test
