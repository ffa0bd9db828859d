/*
 * Checks timed connects over loopback, against a listener the test opens itself and a port known
 * to be closed. Success gives milliseconds; refusal, a host name or port 0 give nothing.
 */
#include "Platform/System/TcpConnect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/ClosedPort.h"

namespace vesk {
namespace {

// A listening socket on 127.0.0.1; the kernel completes connects without accept().
struct Listener {
  // The port is left at 0, so the kernel picks a free one and tests running side by side do not
  // collide. getsockname() then fills in the number, which arrives in network byte order.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd = -1;
  int port = 0;
};

TEST(TcpConnect, TimesAnEstablishedConnection) {
  Listener listener;
  const auto ms = TcpConnect::timedConnect("127.0.0.1", listener.port, std::chrono::seconds(2));
  ASSERT_TRUE(ms);
  EXPECT_GE(*ms, 0);
  EXPECT_LT(*ms, 2000);
}

TEST(TcpConnect, RefusedInvalidOrStoppedGiveNothing) {
  const test::ClosedPort closed;
  EXPECT_FALSE(TcpConnect::timedConnect("127.0.0.1", closed.port(), std::chrono::seconds(2)));
  EXPECT_FALSE(TcpConnect::timedConnect("localhost", 443, std::chrono::seconds(2)));  // names are not resolved
  EXPECT_FALSE(TcpConnect::timedConnect("127.0.0.1", 0, std::chrono::seconds(2)));
  std::stop_source stop;
  // Stop is requested before the connect begins. The result is ignored since either outcome is
  // valid; only the time counts, and its one-second limit lies below the two-second timeout.
  stop.request_stop();
  Listener listener;
  // Loopback may connect at once; a stopped request never waits.
  const auto began = std::chrono::steady_clock::now();
  TcpConnect::timedConnect("127.0.0.1", listener.port, std::chrono::seconds(2), stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
}

}  // namespace
}  // namespace vesk
