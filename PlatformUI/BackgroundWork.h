#pragma once
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/SerialQueue.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

// The one way the Qt programs run work off the main thread: `work(stop)` runs on a worker of
// this object (one serial queue, or a small fixed pool where parallel work is the point), and
// its result is handed to `deliver` on the main thread — only while this object, the optional
// QObject owner and the handle are all still alive and not cancelled. Destroying the object
// cancels running work, drops waiting work and undelivered results, and joins its threads.
// Call run() from the main thread; runAll() from a worker thread.
class BackgroundWork {
 public:
  using Handle = SerialQueue::Handle;

  explicit BackgroundWork(std::string label, std::size_t threads = 1);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Work with nothing to hand back.
  Handle run(std::function<void(std::stop_token)> work);

  // `work(stop)` returns a value (or void); `deliver(value)` (or `deliver()`) runs on the main
  // thread afterwards. `owner` may be null when this object's own lifetime is guard enough.
  template <class Work, class Deliver>
  Handle run(QObject* owner, Work work, Deliver deliver) {
    QPointer<QObject> guard(owner);
    const bool guarded = owner != nullptr;
    std::weak_ptr<int> alive = alive_;
    return enqueue([guard, guarded, alive, work = std::move(work),
                    deliver = std::move(deliver)](std::stop_token stop) mutable {
      auto live = [guard, guarded, alive, stop] {
        return !alive.expired() && !stop.stop_requested() && (!guarded || guard);
      };
      if constexpr (std::is_void_v<std::invoke_result_t<Work&, std::stop_token>>) {
        work(stop);
        if (stop.stop_requested()) return;
        MainThread::post([live, deliver = std::move(deliver)]() mutable {
          if (live()) deliver();
        });
      } else {
        auto result = work(stop);
        if (stop.stop_requested()) return;
        MainThread::post([live, deliver = std::move(deliver), result = std::move(result)]() mutable {
          if (live()) deliver(std::move(result));
        });
      }
    });
  }

  // An answer known at once (such as "busy"): `deliver` runs on the main thread later, under
  // the same check as a result of run(). Call from the main thread.
  void deliverLater(QObject* owner, std::function<void()> deliver);

  // Fork and join for work already off the main thread: runs each task on a worker of this
  // object and blocks the calling thread until every task has run or been dropped. `stop`
  // cancels them all. Never call it from the main thread or from a worker of this object.
  void runAll(std::vector<std::function<void(std::stop_token)>> tasks, std::stop_token stop);

  // Cancels running work and drops waiting work and undelivered results.
  void cancelAll();
  // Blocks until the work added so far has run (tests and orderly shutdown).
  void drain();
  std::size_t threadCount() const { return queues_.size(); }

 private:
  Handle enqueue(SerialQueue::Task task);

  std::vector<std::unique_ptr<SerialQueue>> queues_;
  std::atomic<std::size_t> next_ = 0;
  // Bumped by cancelAll(): a join still queueing its tasks then runs none of the rest.
  std::atomic<std::uint64_t> cancels_ = 0;
  // Expires with the object or on cancelAll(); results posted earlier check it before delivery.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vesk
