#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

class TestCertificate;

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: keep-alive, bodies by
// Content-Length, one thread per connection. Never listens on another address. Given a
// certificate it speaks HTTPS only.
class LocalHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::string path() const { return target.substr(0, target.find('?')); }
    // The value of a query parameter, or "".
    std::string query(const std::string& name) const;
  };
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hang = false;  // never answer; the connection stays open until the server stops
    bool cutOff = false;  // announce the whole body, send half of it and close the connection
  };
  using Handler = std::function<Response(const Request&)>;

  explicit LocalHttpServer(Handler handler, const TestCertificate* tls = nullptr);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  std::vector<Request> requests() const;
  int connectionCount() const { return connections_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  void* tlsContext_ = nullptr;  // SSL_CTX when serving HTTPS
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  std::vector<Request> requests_;
  std::vector<int> clientFds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace vesk::test
