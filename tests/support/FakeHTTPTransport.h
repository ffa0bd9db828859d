#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Http/HTTPTransport.h"
#include "tests/support/HangGuard.h"

namespace vesk::test {

// An HTTPTransport that answers each URL with what the test set (a 404 otherwise) and records
// every request. Thread-safe: the code under test calls it from its workers. While held, each
// request waits until the test releases the transport.
class FakeHTTPTransport final : public HTTPTransport {
 public:
  struct Answer {
    long status = 200;
    std::string body;
    std::optional<Http::Error::Kind> failure;  // thrown instead of answering
  };

  void on(const std::string& url, Answer answer);
  std::vector<Http::Request> requests() const;
  std::size_t requestCount() const;
  void hold();
  void release();
  // How many requests are waiting while held.
  std::size_t waitingCount() const;
  // Blocks until `count` requests wait (for tests without an event loop); false after `limit`.
  bool waitUntilWaiting(std::size_t count, std::chrono::milliseconds limit = kHangGuard) const;

  Http::Response data(const Http::Request& request, std::stop_token stop) override;
  Http::Response download(const Http::Request& request, int file, std::stop_token stop) override;

 private:
  Answer answerFor(const Http::Request& request, std::stop_token stop);

  mutable std::mutex lock_;
  std::condition_variable released_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Answer> answers_;
  std::vector<Http::Request> requests_;
  bool held_ = false;
  std::size_t waiting_ = 0;
};

}  // namespace vesk::test
