/*
 * Runs a watcher thread that sleeps on a condition variable until the destructor sets the flag,
 * and ends the whole process with status 124 if the limit passes first.
 */
#include "tests/support/HangGuard.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::test {

HangGuard::HangGuard(std::string what, std::chrono::milliseconds limit) {
  watcher_ = std::thread([this, what = std::move(what), limit] {
    std::unique_lock guard(lock_);
    if (finished_.wait_for(guard, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "hang: %s did not end within %lld ms\n", what.c_str(), static_cast<long long>(limit.count()));
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers, which could themselves block on the hung thread.
    std::_Exit(124);
  });
}

HangGuard::~HangGuard() {
  {
    std::lock_guard guard(lock_);
    done_ = true;
  }
  finished_.notify_one();
  watcher_.join();
}

}  // namespace vesk::test
