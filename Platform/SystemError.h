#pragma once
#include <string>

namespace vesk {

// An errno as a reader of the log wants it: the text and the symbol to look up
// ("No space left on device (ENOSPC)").
std::string systemError(int error);

}  // namespace vesk
