#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Http/URLSessionTransport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestCertificate.h"

namespace vesk::test {

// The cloud service as the tests see it: an HTTPS server on 127.0.0.1 with a certificate made
// for this run, answering "<METHOD> <path>" with what the test set (404 HTML otherwise), and a
// transport that trusts that certificate alone.
class CloudTestService {
 public:
  using Response = LocalHttpServer::Response;

  CloudTestService()
      : server_([this](const LocalHttpServer::Request& request) { return answer(request); }, &certificate_) {}

  static Response json(int status, std::string body) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
  }

  void on(const std::string& route, Response response) {
    on(route, [response = std::move(response)](const LocalHttpServer::Request&) { return response; });
  }
  // Answers the route by calling `handler` (on a server thread) with each request.
  void on(const std::string& route, LocalHttpServer::Handler handler) {
    std::lock_guard guard(lock_);
    routes_[route] = std::move(handler);
  }

  std::string baseURL() const { return server_.url("/api/v1/"); }
  std::string url(const std::string& path) const { return server_.url(path); }
  std::shared_ptr<URLSessionTransport> transport(URLSessionTransport::Options options = {}) const {
    options.trustedCertificates = certificate_.caFile();
    return std::make_shared<URLSessionTransport>(std::move(options));
  }

  std::vector<LocalHttpServer::Request> requests() const {
    std::lock_guard guard(lock_);
    return received_;
  }
  // "<METHOD> <path>" of every request so far, in order.
  std::vector<std::string> routes() const {
    std::vector<std::string> list;
    for (const auto& request : requests()) list.push_back(request.method + " " + request.path());
    return list;
  }

 private:
  Response answer(const LocalHttpServer::Request& request) {
    LocalHttpServer::Handler handler;
    {
      std::lock_guard guard(lock_);
      received_.push_back(request);  // with its body, unlike the server's own record
      const auto found = routes_.find(request.method + " " + request.path());
      if (found != routes_.end()) handler = found->second;
    }
    if (handler) return handler(request);
    return {404, {{"Content-Type", "text/html"}}, "<html><body>Not Found</body></html>"};
  }

  TestCertificate certificate_;
  mutable std::mutex lock_;
  std::map<std::string, LocalHttpServer::Handler> routes_;
  std::vector<LocalHttpServer::Request> received_;
  LocalHttpServer server_;  // last: stops before the routes go
};

}  // namespace vesk::test
