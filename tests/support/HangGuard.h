#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vesk::test {

// How long a test waits for an event (a D-Bus signal, a sample, a window, a reply) before it
// calls the wait a hang. Generous, so a busy machine never trips it, and well under CTest's
// limit of 120 s per test, so the test fails with its own word on what it waited for instead of
// being killed without one.
inline constexpr std::chrono::seconds kHangGuard{30};

// For a call that blocks the test's thread: unless the object is gone within `limit`, the
// program ends, saying that `what` hung. The guard's own thread does the watching.
class HangGuard {
 public:
  explicit HangGuard(std::string what, std::chrono::milliseconds limit = kHangGuard);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace vesk::test
