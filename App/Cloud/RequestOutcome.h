#pragma once
#include <QObject>

#include <exception>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "PlatformUI/BackgroundWork.h"

namespace vesk {

// What a cloud request off the main thread ended in: its value, or the failure it threw.
template <class T>
struct RequestOutcome {
  std::optional<T> value;
  std::exception_ptr failure;
};

// Runs `work(stop)` on `queue` and hands its RequestOutcome to `then` on the main thread while
// `owner` lives.
template <class Work, class Then>
void performRequest(BackgroundWork& queue, QObject* owner, Work work, Then then) {
  using Value = std::invoke_result_t<Work&, std::stop_token>;
  queue.run(
      owner,
      [work = std::move(work)](std::stop_token stop) mutable {
        RequestOutcome<Value> outcome;
        try {
          outcome.value.emplace(work(stop));
        } catch (...) {
          outcome.failure = std::current_exception();
        }
        return outcome;
      },
      std::move(then));
}

}  // namespace vesk
