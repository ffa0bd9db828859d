#include "PlatformUI/BackgroundWork.h"

#include <algorithm>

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
  auto& queue = *queues_[next_];
  next_ = (next_ + 1) % queues_.size();
  return queue.async(std::move(task));
}

void BackgroundWork::cancelAll() {
  alive_ = std::make_shared<int>(0);
  for (auto& queue : queues_) queue->cancelAll();
}

void BackgroundWork::drain() {
  for (auto& queue : queues_) queue->drain();
}

}  // namespace vesk
