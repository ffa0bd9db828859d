/*
 * Serves HTTP/1.1 on the loopback interface, over TLS when given a certificate, passing each
 * request to the test's handler and keeping a record of it. The constructor binds the socket and
 * starts the accept thread, which starts one worker thread per connection; a worker parses
 * requests and answers them in turn. lock_ guards the recorded requests, the open client
 * descriptors and the list of workers. The destructor sets stopping_, shuts the sockets down to
 * wake blocked calls, then joins the acceptor before the workers.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/TestCertificate.h"

namespace vesk::test {
namespace {

// One accepted connection, plain or TLS.
struct Connection {
  int fd;
  SSL* tls = nullptr;

  ssize_t receive(char* buffer, std::size_t size) {
    if (!tls) return ::recv(fd, buffer, size, 0);
    const int n = SSL_read(tls, buffer, static_cast<int>(size));
    // SSL_read gives zero or less for a close and for an error alike; callers treat any result
    // that is not positive as the end of the connection.
    return n > 0 ? n : -1;
  }
  bool sendAll(const std::string& data) {
    std::size_t sent = 0;
    // One call may take only part of the data, so the loop goes on from the first unsent byte.
    // MSG_NOSIGNAL makes a plain send to a client that hung up fail instead of raising SIGPIPE.
    while (sent < data.size()) {
      const ssize_t n = tls ? SSL_write(tls, data.data() + sent, static_cast<int>(data.size() - sent))
                            : ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
};

SSL_CTX* serverContext(const TestCertificate& certificate) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  BIO* certBio = BIO_new_mem_buf(certificate.certificatePEM().data(), static_cast<int>(certificate.certificatePEM().size()));
  BIO* keyBio = BIO_new_mem_buf(certificate.privateKeyPEM().data(), static_cast<int>(certificate.privateKeyPEM().size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  const bool ok = context && cert && key && SSL_CTX_use_certificate(context, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  // The context holds its own references to the certificate and key, so the local ones are
  // released whether or not the set-up worked.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("TLS server set-up failed");
  }
  return context;
}

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// Values come back as sent, without percent-decoding, and the first of several equal names wins.
// For "/a?x=1&y", "x" gives "1", while "y" (no equals sign) and an absent "z" both give "".
std::string LocalHttpServer::Request::query(const std::string& name) const {
  const auto mark = target.find('?');
  if (mark == std::string::npos) return {};
  std::string rest = target.substr(mark + 1);
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    const std::string pair = rest.substr(start, end - start);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) return equals == std::string::npos ? "" : pair.substr(equals + 1);
    start = end + 1;
  }
  return {};
}

LocalHttpServer::LocalHttpServer(Handler handler, const TestCertificate* tls) : handler_(std::move(handler)) {
  if (tls) {
    // OpenSSL writes with plain send(): a client that hung up must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    tlsContext_ = serverContext(*tls);
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below, so servers
  // running at the same time don't collide.
  address.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  {
    std::lock_guard guard(lock_);
    for (const int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes workers held by a `hang` response. Because lock_ was taken after stopping_ was set, such
  // a worker either sees the flag when it checks or is already waiting, so the wake-up can't be
  // missed.
  stopped_.notify_all();
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard guard(lock_);
    // Each worker takes lock_ on its way out, so joining while holding it would deadlock. The
    // acceptor has ended by now, so no worker can be added after the swap.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listenFd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

std::string LocalHttpServer::url(const std::string& path) const {
  return (tlsContext_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void LocalHttpServer::acceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard guard(lock_);
    // Checked again under lock_: a connection accepted during shutdown is either listed in time
    // for the destructor to shut it down, or closed here.
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_;
    clientFds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LocalHttpServer::serve(int fd) {
  Connection connection{fd};
  if (tlsContext_) {
    connection.tls = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
    SSL_set_fd(connection.tls, fd);
    if (SSL_accept(connection.tls) != 1) {
      // A client that refused our certificate: it is the test's subject, not an error here.
      ERR_clear_error();
      goto done;
    }
  }
  {
  // Lives across requests on the connection: bytes read past the end of one request stay here and
  // begin the next. The enclosing block is needed because the jumps to `done` may not enter the
  // scope of initialized variables.
  std::string buffer;
  char chunk[65536];
  auto fill = [&]() {
    const ssize_t n = connection.receive(chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  while (!stopping_) {
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) goto done;
    }
    {
      Request request;
      const std::string head = buffer.substr(0, headerEnd);
      buffer.erase(0, headerEnd + 4);
      std::size_t lineEnd = head.find("\r\n");
      const std::string first = head.substr(0, lineEnd);
      const auto space1 = first.find(' ');
      // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
      // from position 4.
      const auto space2 = first.find(' ', space1 + 1);
      request.method = first.substr(0, space1);
      request.target = first.substr(space1 + 1, space2 - space1 - 1);
      // `head` lacks its closing line break, so the last header finds no further "\r\n", takes the
      // rest of the text and ends the loop. Lines without a colon are skipped, and a repeated
      // header keeps its last value.
      while (lineEnd != std::string::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[lower(line.substr(0, colon))] = value;
      }
      // Without a Content-Length header the body counts as empty, and whatever follows is read as
      // the next request.
      std::size_t length = 0;
      if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
      while (buffer.size() < length) {
        if (!fill()) goto done;
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      // Runs outside lock_, on the connection's own thread, so a handler may be called from
      // several threads at once and must guard its own state. The request is recorded only after
      // the handler returns.
      const Response response = handler_(request);
      {
        std::lock_guard guard(lock_);
        request.body.clear();  // kept requests need no bodies; uploads can be large
        requests_.push_back(request);
      }
      if (response.hang) {
        std::unique_lock guard(lock_);
        stopped_.wait(guard, [this] { return stopping_.load(); });
        break;
      }
      std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
      out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
      out += "\r\n";
      if (response.cutOff) {
        // A body of 10 bytes is announced as 10 but only 5 are sent before the close.
        connection.sendAll(out + response.body.substr(0, response.body.size() / 2));
        break;
      }
      if (!connection.sendAll(out) || !connection.sendAll(response.body)) break;
    }
  }
  }
done:
  if (connection.tls) {
    SSL_shutdown(connection.tls);
    SSL_free(connection.tls);
  }
  // Unlisting and closing happen under one lock, so the destructor can't shut down a descriptor
  // number that has already been reused.
  std::lock_guard guard(lock_);
  clientFds_.erase(std::remove(clientFds_.begin(), clientFds_.end(), fd), clientFds_.end());
  ::close(fd);
}

}  // namespace vesk::test
