#pragma once
#include <functional>
#include <memory>

namespace vesk {

class UsageRefresher;
class UsageRefreshService;
struct AppEnvironment;

// The AI usage limits: the providers' refresher and the loop that keeps the last snapshot.
// Built once by the app.
class UsageFeature {
 public:
  using Done = std::function<void()>;

  // `afterPass` runs after each loop pass's refresh (the agents' upkeep).
  UsageFeature(const AppEnvironment& environment, std::function<void(Done)> afterPass);
  ~UsageFeature();

  UsageRefreshService& service() { return *service_; }

 private:
  std::shared_ptr<UsageRefresher> refresher_;
  std::unique_ptr<UsageRefreshService> service_;
};

}  // namespace vesk
