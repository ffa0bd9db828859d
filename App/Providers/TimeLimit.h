#pragma once
#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "Platform/Clock.h"

namespace vesk {

// Races a blocking call against a timer on the continuous clock: after `limit` it triggers
// `target`, which the call watches. Destroying it stops the timer.
class TimeLimit {
 public:
  TimeLimit(std::chrono::milliseconds limit, std::stop_source target, const Clock& clock);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

  bool fired() const { return fired_; }

 private:
  std::atomic<bool> fired_{false};
  std::jthread timer_;
};

}  // namespace vesk
