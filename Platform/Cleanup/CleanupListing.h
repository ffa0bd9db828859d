#pragma once
#include <dirent.h>

#include <optional>
#include <string>

namespace vesk {

// A listing of an open folder on a duplicate of its descriptor, so the folder's own descriptor
// stays open and positioned. Names come in the order the file system gives them.
class CleanupListing {
 public:
  explicit CleanupListing(int folder);
  ~CleanupListing();
  CleanupListing(const CleanupListing&) = delete;
  CleanupListing& operator=(const CleanupListing&) = delete;

  explicit operator bool() const { return stream_ != nullptr; }
  // The next name; nothing at the end, with `failed` telling whether reading ended in an error.
  std::optional<std::string> next(bool& failed);

 private:
  DIR* stream_ = nullptr;
};

}  // namespace vesk
