/*
 * Turns a failed read into the end of a sentence, so that a caller can put the path or another
 * subject in front.
 */
#include "Platform/ReadFailure.h"

#include <cstring>

namespace vesk {

std::string ReadFailure::describe() const {
  switch (kind) {
    case Kind::missing: return "does not exist";
    case Kind::notRegularFile: return "is not a regular file";
    case Kind::tooLarge: return "is too large";
    case Kind::damaged: return "is damaged (not valid JSON, or nested too deeply)";
    // Leaves the switch, as this kind alone needs the errno text.
    case Kind::ioError: break;
  }
  return std::string("cannot be read: ") + std::strerror(error);
}

std::string ReadFailure::describe(const std::filesystem::path& path) const { return path.string() + " " + describe(); }

}  // namespace vesk
