#pragma once
#include <cstddef>
#include <string>

namespace vesk {

// What vesk-hook read from its standard input.
struct StandardInput {
  std::string bytes;       // at most the limit
  bool oversized = false;  // more than the limit was offered; the bytes are cut

  // Reads until end of input (pipes deliver in pieces, so one read is not enough), but never more
  // than `limit` bytes plus one to learn that the input is too large.
  static StandardInput read(int fd, std::size_t limit);
};

}  // namespace vesk
