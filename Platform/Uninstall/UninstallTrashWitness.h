#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/FileStamp.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// Holds a path-only descriptor (O_PATH, the counterpart of an event-only one: it reads
// nothing and keeps nothing busy) on a staged item, so that after the Trash operation the
// very same object can be proven to sit, unchanged, where the Trash said, and to be gone from
// its staging folder.
class UninstallTrashWitness {
 public:
  // Opens and checks the entry `name` of the folder open as `parentFD`. Throws UninstallError:
  // unsafe for a bad name, unavailable when it cannot be opened, changed when it is not
  // `expected` (the change time aside), not on a local volume, another user's, not a folder or
  // regular file, or a regular file with more than one link.
  UninstallTrashWitness(int parentFD, const std::string& name, const FileStamp& expected);
  UninstallTrashWitness(const UninstallTrashWitness&) = delete;
  UninstallTrashWitness& operator=(const UninstallTrashWitness&) = delete;

  // The item's present location when it has moved away from where it was witnessed.
  std::optional<std::filesystem::path> recoveryURL() const;
  // Proves the item sits unchanged at `url` and is gone from its old folder; changed otherwise.
  void verify(const std::filesystem::path& url) const;
  // Closes both descriptors; safe to call twice.
  void close();

  const std::filesystem::path& originalPath() const { return originalPath_; }

 private:
  UniqueFd fd_;
  FileStamp expected_;
  UniqueFd parentFD_;
  std::string name_;
  std::filesystem::path originalPath_;
};

}  // namespace vesk
