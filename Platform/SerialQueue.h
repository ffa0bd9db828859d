#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace vesk {

// One worker thread running tasks in the order they were added. Each task gets a stop token
// that is triggered when its handle is cancelled, when cancelAll() runs or when the queue is
// destroyed; long tasks check it and return early.
class SerialQueue {
 public:
  using Task = std::function<void(std::stop_token)>;

  class Handle {
   public:
    Handle() = default;
    void cancel() const { if (source_) source_->request_stop(); }
    bool isCancelled() const { return source_ && source_->stop_requested(); }

   private:
    friend class SerialQueue;
    explicit Handle(std::shared_ptr<std::stop_source> source) : source_(std::move(source)) {}
    std::shared_ptr<std::stop_source> source_;
  };

  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  Handle async(Task task);
  // Cancels the running task and drops the waiting ones.
  void cancelAll();
  // Blocks until every task added so far has run (for tests and orderly shutdown).
  void drain();
  const std::string& label() const { return label_; }

 private:
  struct Item {
    Task task;
    std::shared_ptr<std::stop_source> source;
  };
  void run(std::stop_token stop);

  std::string label_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> items_;
  std::shared_ptr<std::stop_source> running_;
  bool busy_ = false;
  std::jthread worker_;
};

}  // namespace vesk
