/*
 * Asks the system on each call and keeps no copy.
 */
#include "Platform/UserID.h"

#include <unistd.h>

namespace vesk::UserID {

std::uint32_t effective() { return ::geteuid(); }

}  // namespace vesk::UserID
