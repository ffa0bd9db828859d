#pragma once
#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/SiteHistory/SiteHistorySummary.h"
#include "Core/WebsiteMonitoring/MonitoredSite.h"
#include "Core/WebsiteMonitoring/SiteState.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"

namespace vesk {

// What the website monitor needs of the cloud account and its service client, in the website
// model's terms: the adapter over the account converts the service's messages, so the monitor
// and its tests never see the wire form. Every answer arrives on the main thread.
class WebsiteCloud : public QObject {
  Q_OBJECT
 public:
  // A failed request: its user-facing message, and the client's own error for the account.
  struct Failure {
    std::string message;
    std::exception_ptr error;
  };
  template <class T>
  using Answer = std::variant<T, Failure>;
  template <class T>
  using Completion = std::function<void(Answer<T>)>;

  // One entry of the service's status list.
  struct Status {
    Uuid id;
    std::string urlText;                // the address as the service sent it
    std::optional<MonitoredSite> site;  // none when the address is not a web address
    SiteState state;
  };

  // The plan limits of the signed-in account.
  struct Plan {
    std::int64_t maxSites = 0;
    std::int64_t minIntervalMinutes = 5;
  };

  using QObject::QObject;

  virtual bool isSignedIn() const = 0;
  // None while no account record is loaded.
  virtual std::optional<Plan> plan() const = 0;
  // When the account was last fetched, on the continuous clock; none when never.
  virtual std::optional<Clock::Instant> accountRefreshedAt() const = 0;
  virtual void refreshAccount(std::function<void()> done) = 0;
  // Lets the account see a failure first (an unauthorised answer signs the user out).
  virtual void handle(const Failure& failure) = 0;

  virtual void siteStatuses(Completion<std::vector<Status>> done) = 0;
  // Sends the whole list, every site with `intervalMinutes`; answers the service's list
  // (addresses that are not web addresses left out).
  virtual void syncSites(const std::vector<MonitoredSite>& sites, std::int64_t intervalMinutes,
                         Completion<std::vector<MonitoredSite>> done) = 0;
  virtual void history(const Uuid& siteID, Completion<SiteHistorySummary> done) = 0;

 signals:
  // The sign-in state or the account record changed.
  void accountChanged();
};

}  // namespace vesk
