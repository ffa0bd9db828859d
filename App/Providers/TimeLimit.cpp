/*
 * Runs a timer thread that requests a stop on the target once the limit has passed on the
 * continuous clock. Each wait ends after at most one second, or at once when the destructor
 * requests the timer's own stop.
 */
#include "App/Providers/TimeLimit.h"

#include <condition_variable>
#include <mutex>

namespace vesk {

TimeLimit::TimeLimit(std::chrono::milliseconds limit, std::stop_source target, const Clock& clock)
    : timer_([this, limit, target, &clock](std::stop_token stop) mutable {
        const auto deadline = clock.continuous() + limit;
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        while (!stop.stop_requested()) {
          auto left = deadline - clock.continuous();
          if (left <= Clock::Instant::zero()) {
            // Set before the stop request, so code woken by that stop already sees fired() as
            // true.
            fired_ = true;
            target.request_stop();
            return;
          }
          // Re-read the continuous clock at least every second, so time asleep counts.
          wake.wait_for(guard, stop, std::min<std::chrono::nanoseconds>(left, std::chrono::seconds(1)),
                        [] { return false; });
        }
      }) {}

TimeLimit::~TimeLimit() {
  timer_.request_stop();
  if (timer_.joinable()) timer_.join();
}

}  // namespace vesk
