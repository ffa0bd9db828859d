#pragma once
#include <chrono>
#include <stop_token>

namespace vesk::StoppableSleep {

// Sleeps for `duration` on the calling thread, or less once `stop` fires.
void sleep(std::chrono::nanoseconds duration, std::stop_token stop);

}  // namespace vesk::StoppableSleep
