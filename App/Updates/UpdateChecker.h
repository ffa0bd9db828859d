#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "App/UpdateStatus.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateDecision.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"
#include "PlatformUI/PeriodicTask.h"
#include "PlatformUI/Scheduler.h"

namespace vesk {

class MoveLock;
class Defaults;
class HTTPTransport;
class ScreenWatcher;

// Keeps the app's knowledge of updates current: checks the signed manifest at start, every
// hour on the continuous clock and after every wake of the machine, keeps the last verified
// envelope across runs, publishes the decision and installs on request. A check and an
// installation each run on a worker of their own; every field is read and written on the main
// thread, and observers hear only real changes. It keeps running while an update is required.
class UpdateChecker : public UpdateStatusSource {
  Q_OBJECT
 public:
  using Date = std::chrono::system_clock::time_point;
  // Installs a release on a worker; throws what UpdateInstaller::install throws.
  using Install = std::function<void(const ReleaseManifest&, std::stop_token)>;

  static constexpr const char* kStoredEnvelopeKey = "lastVerifiedUpdateManifest";  // base64 text
  static constexpr std::chrono::seconds kCheckInterval{3600};
  static constexpr std::chrono::seconds kCheckTolerance{60};
  static constexpr std::chrono::seconds kRequestTimeout{15};
  static constexpr std::size_t kMaxEnvelopeBytes = 1u << 20;

  struct Dependencies {
    Scheduler* scheduler = nullptr;  // the hourly loop, and "now" for lastCheck
    std::shared_ptr<HTTPTransport> transport;
    Defaults* defaults = nullptr;  // the app's own: the stored envelope, the install count
    std::shared_ptr<ScreenWatcher> wake;  // its wake-ups start a check
    std::string manifestURL;
    std::string publicKey;  // 32 raw bytes
    std::int64_t currentBuild = 0;
    Install install;
    std::function<void()> requestQuit;  // after an installation; passes the quit guard

    // The main loop's scheduler, this machine's HTTPS transport, `wake` (logind's), the built-in key
    // and build, and the installer for this install folder. `apiBaseURL` is the cloud
    // service's (CloudClient::liveBaseURL); `reveal` shows a file in the file manager.
    static Dependencies forThisMachine(Defaults& defaults, Scheduler& scheduler, std::shared_ptr<ScreenWatcher> wake,
                                       const std::string& apiBaseURL,
                                       std::function<void()> requestQuit,
                                       std::function<void(const std::filesystem::path&)> reveal,
                                       std::shared_ptr<MoveLock> moveLock);
  };

  // Restores the decision from the stored envelope; no network access.
  explicit UpdateChecker(Dependencies dependencies, QObject* parent = nullptr);
  ~UpdateChecker() override;

  // The stored envelope's manifest while it still verifies under `publicKey`; none otherwise
  // (a stored envelope that fails is ignored, not removed).
  static std::optional<ReleaseManifest> cachedManifest(const Defaults& defaults, const std::string& publicKey);

  // The loop, with a check at once, and the wake-ups; does nothing while running.
  void start() override;
  // Ends both; a check in flight finishes but schedules nothing.
  void stop() override;

  // One check; returns at once while one runs. The outcome lands in the fields below.
  void check();
  // Installs the release of the current decision; nothing while up to date or installing.
  void installUpdate();

  UpdateDecision::Kind state() const override { return decision_->kind; }
  const UpdateDecision& decision() const { return decision_; }
  bool isInstalling() const { return isInstalling_; }
  const std::optional<std::string>& installError() const { return installError_; }
  bool isChecking() const { return isChecking_; }
  const std::optional<Date>& lastCheck() const { return lastCheck_; }
  const std::optional<std::string>& checkError() const { return checkError_; }
  // What it checks and installs with (the installer with its move lock).
  const Dependencies& dependencies() const { return deps_; }

 signals:
  void decisionChanged();
  void installingChanged();
  void installErrorChanged();
  void checkingChanged();
  void lastCheckChanged();
  void checkErrorChanged();

 private:
  struct Outcome;
  void check(std::function<void()> done);
  void finishCheck(Outcome outcome);

  Dependencies deps_;
  Observable<UpdateDecision> decision_;
  Observable<bool> isInstalling_;
  Observable<std::optional<std::string>> installError_;
  Observable<bool> isChecking_;
  Observable<std::optional<Date>> lastCheck_;
  Observable<std::optional<std::string>> checkError_;
  std::unique_ptr<PeriodicTask> loop_;
  bool observingWake_ = false;
  BackgroundWork checks_{"app.halvendrik.Vesk.update-check"};
  BackgroundWork installs_{"app.halvendrik.Vesk.update-install"};
};

}  // namespace vesk
