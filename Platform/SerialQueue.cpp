/*
 * Feeds tasks from a locked deque to one thread and lets callers cancel them or wait for them.
 * async() adds an item and signals wake_; run() takes it out, marks it as running, calls it
 * without the lock and then signals idle_, on which drain() waits. lock_ guards items_, running_
 * and busy_.
 */
#include "Platform/SerialQueue.h"

#include <pthread.h>

namespace vesk {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  // worker_ is the last member, so the others exist before the thread starts and are destroyed
  // only after it has been joined.
  worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
  // Thread names are limited to 15 characters; keep the distinguishing end of the label.
  std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(worker_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
  cancelAll();
  {
    // Under the lock so the worker cannot miss the wake-up between its check and its wait.
    std::lock_guard guard(lock_);
    worker_.request_stop();
  }
  wake_.notify_all();
}

SerialQueue::Handle SerialQueue::async(Task task) {
  auto source = std::make_shared<std::stop_source>();
  {
    std::lock_guard guard(lock_);
    items_.push_back({std::move(task), source});
  }
  wake_.notify_one();
  return Handle(source);
}

void SerialQueue::cancelAll() {
  std::lock_guard guard(lock_);
  for (auto& item : items_) item.source->request_stop();
  items_.clear();
  if (running_) running_->request_stop();
  idle_.notify_all();
}

void SerialQueue::drain() {
  std::unique_lock guard(lock_);
  idle_.wait(guard, [&] { return items_.empty() && !busy_; });
}

void SerialQueue::run(std::stop_token stop) {
  for (;;) {
    Item item;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [&] { return stop.stop_requested() || !items_.empty(); });
      if (stop.stop_requested()) return;
      item = std::move(items_.front());
      items_.pop_front();
      running_ = item.source;
      busy_ = true;
    }
    // Cancelling a handle leaves its waiting item in the deque, so it is skipped here.
    if (!item.source->stop_requested()) item.task(item.source->get_token());
    {
      std::lock_guard guard(lock_);
      running_.reset();
      busy_ = false;
    }
    idle_.notify_all();
  }
}

}  // namespace vesk
