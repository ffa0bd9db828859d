#pragma once
#include <filesystem>
#include <memory>

#include "Platform/System/NetworkLinkMonitor.h"
#include "PlatformUI/LinkWatcher.h"

namespace vesk {

// The link state from the kernel's routing table, followed through rtnetlink
// (NetworkLinkMonitor), whatever manages the network. Changes reach the main thread.
class NetlinkLinkWatcher final : public LinkWatcher {
 public:
  explicit NetlinkLinkWatcher(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys");
  ~NetlinkLinkWatcher() override;

  bool isAvailable() const override;
  void start(std::function<void(bool)> changed) override;
  void stop() override;

 private:
  NetworkLinkMonitor monitor_;
  // Expires at stop(), so a state posted before it is dropped.
  std::shared_ptr<std::function<void(bool)>> changed_;
};

}  // namespace vesk
