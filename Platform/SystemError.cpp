/*
 * Appends the errno's symbol to strerror's text, or nothing when strerrorname_np returns null.
 */
#include "Platform/SystemError.h"

#include <cstring>

namespace vesk {

std::string systemError(int error) {
  const char* symbol = ::strerrorname_np(error);
  return std::string(std::strerror(error)) + (symbol ? std::string(" (") + symbol + ")" : std::string());
}

}  // namespace vesk
