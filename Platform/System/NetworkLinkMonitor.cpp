/*
 * Runs one background thread that sleeps until the kernel announces a link, address or route
 * change, then reads the route state again and tells the handler only when the answer differs from
 * the last one. start() creates the eventfd before the thread that polls it, and stop() wakes and
 * joins that thread before closing the eventfd. After stop(), start() may be called again.
 */
#include "Platform/System/NetworkLinkMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "Platform/Log.h"
#include "Platform/System/NetworkInterfaces.h"

namespace vesk {

NetworkLinkMonitor::NetworkLinkMonitor(std::filesystem::path procRoot, std::filesystem::path sysRoot)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)) {}

NetworkLinkMonitor::~NetworkLinkMonitor() { stop(); }

bool NetworkLinkMonitor::isSatisfied() const { return NetworkInterfaces::hasUsableDefaultRoute(procRoot_, sysRoot_); }

void NetworkLinkMonitor::start(Handler handler) {
  // While a thread is held, a second start() does nothing and its handler is dropped. This is so
  // even after watch() has returned early, until stop() joins the thread.
  if (thread_.joinable()) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::jthread([this, handler = std::move(handler)](std::stop_token stop) { watch(stop, handler); });
}

// Must not be called from the handler, which runs on the very thread joined here.
void NetworkLinkMonitor::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  const uint64_t one = 1;
  // The stop token alone cannot interrupt poll(). watch() never reads the eventfd, so it stays
  // readable and ends whichever poll comes next.
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(wakeFd_);
  wakeFd_ = -1;
}

namespace {

// A socket that hears link, address and route changes; -1 where that is not allowed.
int routeChangesSocket() {
  const int sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return sock;
  if (sock >= 0) ::close(sock);
  return -1;
}

}  // namespace

bool NetworkLinkMonitor::canWatch() {
  const int sock = routeChangesSocket();
  if (sock < 0) return false;
  ::close(sock);
  return true;
}

void NetworkLinkMonitor::watch(std::stop_token stop, Handler handler) {
  const int sock = routeChangesSocket();
  if (sock < 0) {
    Log("connection").notice("Network changes cannot be watched here; the link counts as up");
    handler(true);
    return;
  }
  // Empty at first, so the first report reaches the handler whether it is true or false.
  std::optional<bool> reported;
  auto report = [&] {
    const bool now = isSatisfied();
    if (reported != now) {
      reported = now;
      handler(now);
    }
  };
  // The socket is already bound, so a change during this first look stays queued for the poll
  // below.
  report();
  char buffer[16384];
  while (!stop.stop_requested()) {
    pollfd entries[2] = {{sock, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) continue;
    if (entries[1].revents) break;
    // Drain the burst of messages one change brings, then look once. A short pause lets the
    // routes settle after a link comes up.
    while (::recv(sock, buffer, sizeof buffer, 0) > 0) {
    }
    // Polling only the eventfd makes this both the 200 ms pause and a wait that stop() can cut
    // short.
    pollfd wake{wakeFd_, POLLIN, 0};
    if (::poll(&wake, 1, 200) > 0) break;
    while (::recv(sock, buffer, sizeof buffer, 0) > 0) {
    }
    report();
  }
  ::close(sock);
}

}  // namespace vesk
