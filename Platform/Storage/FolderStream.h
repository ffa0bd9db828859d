#pragma once
#include <dirent.h>

#include "Platform/UniqueFd.h"

namespace vesk {

// The listing of an open folder as a directory stream, which owns the folder's descriptor.
class FolderStream {
 public:
  // Takes `folder` over when a stream can be made of it; otherwise the caller keeps it and the
  // stream is not open.
  explicit FolderStream(UniqueFd& folder);
  FolderStream(FolderStream&& other) noexcept;
  FolderStream& operator=(FolderStream&&) = delete;
  FolderStream(const FolderStream&) = delete;
  ~FolderStream();

  explicit operator bool() const { return stream_ != nullptr; }
  // The folder's descriptor, for examining and opening its entries.
  int fd() const;
  // The next entry's name; none at the end, with `failed` telling whether reading ended in an
  // error.
  const char* next(bool& failed);

 private:
  DIR* stream_ = nullptr;
};

}  // namespace vesk
