#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace vesk {

// Watches whether the machine has a usable network path (a default route through an
// interface that is up), the way a path monitor reports "satisfied". Changes come from
// rtnetlink (links, addresses and routes); the state is read from /proc/net and /sys. Where no
// netlink socket can be opened the path counts as satisfied, once.
class NetworkLinkMonitor {
 public:
  using Handler = std::function<void(bool satisfied)>;

  explicit NetworkLinkMonitor(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys");
  ~NetworkLinkMonitor();
  NetworkLinkMonitor(const NetworkLinkMonitor&) = delete;
  NetworkLinkMonitor& operator=(const NetworkLinkMonitor&) = delete;

  // Calls `handler` on the monitor's own thread: at once with the current state, then after
  // every change of it. Hop to the main thread in the handler.
  void start(Handler handler);
  void stop();

  bool isSatisfied() const;
  // Whether this process may listen to rtnetlink here (sandboxes and some containers forbid it).
  static bool canWatch();

 private:
  void watch(std::stop_token stop, Handler handler);

  std::filesystem::path procRoot_;
  std::filesystem::path sysRoot_;
  int wakeFd_ = -1;
  std::jthread thread_;
};

}  // namespace vesk
