/*
 * Wraps getpid, narrowing its pid_t to a plain int.
 */
#include "Platform/ThisProcess.h"

#include <unistd.h>

namespace vesk::ThisProcess {

int id() { return static_cast<int>(::getpid()); }

}  // namespace vesk::ThisProcess
