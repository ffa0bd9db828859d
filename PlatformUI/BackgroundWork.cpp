#include "PlatformUI/BackgroundWork.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace vesk {

BackgroundWork::BackgroundWork(std::string label, std::size_t threads) {
  threads = std::max<std::size_t>(threads, 1);
  queues_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    queues_.push_back(std::make_unique<SerialQueue>(threads == 1 ? label : label + "." + std::to_string(i)));
}

BackgroundWork::~BackgroundWork() {
  alive_.reset();
  for (auto& queue : queues_) queue->cancelAll();
  queues_.clear();  // joins each worker
}

BackgroundWork::Handle BackgroundWork::run(std::function<void(std::stop_token)> work) {
  return enqueue(std::move(work));
}

BackgroundWork::Handle BackgroundWork::enqueue(SerialQueue::Task task) {
  // Round robin: with a pool, parallel work is spread; one queue keeps strict FIFO order.
  return queues_[next_.fetch_add(1) % queues_.size()]->async(std::move(task));
}

void BackgroundWork::deliverLater(QObject* owner, std::function<void()> deliver) {
  QPointer<QObject> guard(owner);
  const bool guarded = owner != nullptr;
  std::weak_ptr<int> alive = alive_;
  MainThread::post([guard, guarded, alive, deliver = std::move(deliver)] {
    if (!alive.expired() && (!guarded || guard)) deliver();
  });
}

void BackgroundWork::runAll(std::vector<std::function<void(std::stop_token)>> tasks, std::stop_token stop) {
  struct Join {
    std::mutex lock;
    std::condition_variable finished;
    std::size_t left = 0;
  };
  // Held by each task; a task that ran or was dropped unqueued releases its ticket either way.
  struct Ticket {
    explicit Ticket(std::shared_ptr<Join> shared) : join(std::move(shared)) {}
    ~Ticket() {
      std::lock_guard guard(join->lock);
      if (--join->left == 0) join->finished.notify_all();
    }
    std::shared_ptr<Join> join;
  };
  const std::uint64_t cancels = cancels_.load();
  auto join = std::make_shared<Join>();
  join->left = tasks.size();
  std::vector<Handle> handles;
  handles.reserve(tasks.size());
  for (auto& task : tasks) {
    auto ticket = std::make_shared<Ticket>(join);
    handles.push_back(enqueue([this, cancels, task = std::move(task),
                               ticket = std::move(ticket)](std::stop_token taskStop) {
      if (cancels_.load() == cancels) task(taskStop);
    }));
  }
  // Waiting tasks first: a running task told to stop first could end before a task behind it
  // is cancelled, and the queue would start that one.
  std::stop_callback cancel(stop, [&handles] {
    for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle) handle->cancel();
  });
  std::unique_lock guard(join->lock);
  join->finished.wait(guard, [&] { return join->left == 0; });
}

void BackgroundWork::cancelAll() {
  cancels_.fetch_add(1);
  alive_ = std::make_shared<int>(0);
  for (auto& queue : queues_) queue->cancelAll();
}

void BackgroundWork::drain() {
  for (auto& queue : queues_) queue->drain();
}

}  // namespace vesk
