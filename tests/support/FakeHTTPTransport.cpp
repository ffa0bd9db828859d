/*
 * Plays a server from a table of answers. Both data and download go through answerFor, which
 * records the request, waits while the transport is held, and then throws or returns the answer.
 * One mutex guards the table, the record, the held flag and the waiting count; arrived_ wakes the
 * test and released_ wakes the workers.
 */
#include "tests/support/FakeHTTPTransport.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vesk::test {

void FakeHTTPTransport::on(const std::string& url, Answer answer) {
  std::lock_guard guard(lock_);
  answers_[url] = std::move(answer);
}

std::vector<Http::Request> FakeHTTPTransport::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

std::size_t FakeHTTPTransport::requestCount() const {
  std::lock_guard guard(lock_);
  return requests_.size();
}

void FakeHTTPTransport::hold() {
  std::lock_guard guard(lock_);
  held_ = true;
}

void FakeHTTPTransport::release() {
  {
    std::lock_guard guard(lock_);
    held_ = false;
  }
  released_.notify_all();
}

std::size_t FakeHTTPTransport::waitingCount() const {
  std::lock_guard guard(lock_);
  return waiting_;
}

bool FakeHTTPTransport::waitUntilWaiting(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(lock_);
  return arrived_.wait_for(guard, limit, [&] { return waiting_ >= count; });
}

FakeHTTPTransport::Answer FakeHTTPTransport::answerFor(const Http::Request& request, std::stop_token stop) {
  std::unique_lock guard(lock_);
  requests_.push_back(request);
  ++waiting_;
  arrived_.notify_all();
  std::stop_callback wake(stop, [this] { released_.notify_all(); });
  // A stop ends the wait even while held; when not held, the condition is true at once and the
  // request passes straight through.
  released_.wait(guard, [&] { return !held_ || stop.stop_requested(); });
  --waiting_;
  if (stop.stop_requested()) throw Http::Error(Http::Error::Kind::cancelled, "cancelled");
  // Looked up only after the wait, so an answer set while the request was held is the one it gets.
  const auto found = answers_.find(request.url);
  Answer answer = found != answers_.end() ? found->second : Answer{404, "not found", std::nullopt};
  if (answer.failure) throw Http::Error(*answer.failure, "failed");
  return answer;
}

Http::Response FakeHTTPTransport::data(const Http::Request& request, std::stop_token stop) {
  const Answer answer = answerFor(request, stop);
  return {answer.status, {}, answer.body};
}

Http::Response FakeHTTPTransport::download(const Http::Request& request, int file, std::stop_token stop) {
  const Answer answer = answerFor(request, stop);
  // Checked before the first write, so an oversized answer leaves the file untouched; a body of
  // exactly the limit passes.
  if (answer.body.size() > request.maxResponseBytes) throw Http::Error(Http::Error::Kind::tooLarge, "too large");
  std::size_t written = 0;
  while (written < answer.body.size()) {
    const ssize_t count = ::write(file, answer.body.data() + written, answer.body.size() - written);
    if (count < 0) throw std::system_error(errno, std::generic_category(), "write");
    written += static_cast<std::size_t>(count);
  }
  return {answer.status, {}, {}};
}

}  // namespace vesk::test
