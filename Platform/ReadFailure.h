#pragma once
#include <filesystem>
#include <string>

namespace vesk {

// Why reading a file gave nothing, so a caller can tell a file that is not there from one that
// is there but could not be had (and must then not be overwritten on a guess).
struct ReadFailure {
  enum class Kind {
    missing,         // no such file (or folder on the way)
    notRegularFile,  // a FIFO, device, folder, or a symbolic link where links are refused
    tooLarge,        // larger than the reader's limit
    ioError,         // any other failure; `error` holds the errno
    damaged,         // read whole, but not valid content (invalid or too deeply nested JSON)
  };
  Kind kind = Kind::ioError;
  int error = 0;

  bool isMissing() const { return kind == Kind::missing; }
  // "is not a regular file", "is too large", "cannot be read: <strerror>", …
  std::string describe() const;
  // "<path> " followed by describe().
  std::string describe(const std::filesystem::path& path) const;
};

}  // namespace vesk
