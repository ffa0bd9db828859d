/*
 * Collects a descriptor's input into one string and marks input that exceeds the limit.
 */
#include "Hook/StandardInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vesk {

StandardInput StandardInput::read(int fd, std::size_t limit) {
  StandardInput input;
  char buffer[64 * 1024];
  for (;;) {
    // With a limit of 10 at most 11 bytes are requested; once 11 are held, wanted is 0 and the
    // loop ends.
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - input.bytes.size());
    if (wanted == 0) break;
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the input like end of file, keeping what arrived.
    if (got <= 0) break;
    input.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  input.oversized = input.bytes.size() > limit;
  if (input.oversized) input.bytes.resize(limit);
  return input;
}

}  // namespace vesk
