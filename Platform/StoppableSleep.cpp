/*
 * Waits on a condition that never holds, so that only the elapsed time or the stop token ends it.
 */
#include "Platform/StoppableSleep.h"

#include <condition_variable>
#include <mutex>

namespace vesk::StoppableSleep {

void sleep(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  wake.wait_for(guard, stop, duration, [] { return false; });
}

}  // namespace vesk::StoppableSleep
