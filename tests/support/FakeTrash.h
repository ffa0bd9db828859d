#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Trash/Trash.h"
#include "Platform/UniqueFd.h"

namespace vesk::test {

// A Trash that is a folder of the test's own: each entry is renamed into `folder` (never
// replacing: "name", "name.2", …) and recorded. `move`, when set, does the moving instead, to
// refuse or to race.
struct FakeTrash final : Trash {
  using Move = std::function<std::filesystem::path(int directory, const std::string& name,
                                                   const std::filesystem::path& originalPath,
                                                   const CleanupIdentity& expected)>;
  struct Moved {
    std::filesystem::path original;
    std::filesystem::path trashed;
    CleanupIdentity expected;
  };

  explicit FakeTrash(std::filesystem::path into = {}) : folder(std::move(into)) {}
  explicit FakeTrash(Move instead) : move(std::move(instead)) {}

  bool available = true;
  std::filesystem::path folder;
  Move move;
  std::vector<Moved> moved;

  bool isAvailable() const override { return available; }

  std::filesystem::path moveToTrash(int directory, const std::string& name, const std::filesystem::path& originalPath,
                                    const CleanupIdentity& expected) override {
    if (!available) throw Error("the fake Trash is unavailable");
    const auto trashed = move ? move(directory, name, originalPath, expected) : renameInto(directory, name);
    moved.push_back({originalPath, trashed, expected});
    return trashed;
  }

  // The move it makes by default, for a `move` that does something more.
  std::filesystem::path renameInto(int directory, const std::string& name) const {
    std::filesystem::create_directories(folder);
    const UniqueFd into(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into) throw Error("the fake Trash folder cannot be opened", errno);
    for (int attempt = 1;; ++attempt) {
      const std::string trashed = attempt == 1 ? name : name + "." + std::to_string(attempt);
      if (::renameat2(directory, name.c_str(), into.get(), trashed.c_str(), RENAME_NOREPLACE) == 0) return folder / trashed;
      if (errno != EEXIST) throw Error("the fake Trash cannot take the entry", errno);
    }
  }
};

}  // namespace vesk::test
