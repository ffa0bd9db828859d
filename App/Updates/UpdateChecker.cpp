/*
 * Fetches the update manifest, derives a decision from it and installs the chosen release. Checks
 * and installations share one shape: a flag goes up on the main thread, a worker computes a result
 * from captured values, and a completion writes the observed fields and lowers the flag. A check
 * passes through fetching, verifying and storing before finishCheck() turns its Outcome into a
 * decision; a failed one leaves the earlier decision standing. installUpdate() works on that
 * decision and asks the app to quit once it succeeds. start() ties checks to a timer and to
 * wake-ups, and stop() undoes both.
 */
#include "App/Updates/UpdateChecker.h"

#include <QDBusConnection>

#include <exception>

#include "Core/Updates/InstallCount.h"
#include "Core/Updates/UpdateConfiguration.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Core/Updates/UpdateVerifier.h"
#include "Platform/Crypto.h"
#include "Platform/Defaults.h"
#include "Platform/Http/URLSessionTransport.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"
#include "PlatformUI/DBusScreenWatcher.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("updates");
  return instance;
}

const char* word(UpdateDecision::Kind kind) {
  switch (kind) {
    case UpdateDecision::Kind::available: return "update available";
    case UpdateDecision::Kind::required: return "update required";
    case UpdateDecision::Kind::upToDate: break;
  }
  return "up to date";
}

// A failed installation: the text it shows and the line it logs.
struct Failure {
  std::string text;
  std::string logLine;
};

// The installer's, the verifier's and the transport's errors show their own messages; anything
// else (a file that could not be copied, say) one fixed sentence, its detail going to the log.
Failure failureOf(const std::exception_ptr& failure) {
  const std::string fixed = localized("The update couldn't be installed.");
  try {
    // Rethrowing lets the catch clauses sort the error by type. The std::exception clause must
    // stay below the named ones, or an Http::Error would end there and show the fixed sentence in
    // place of its own message.
    std::rethrow_exception(failure);
  } catch (const UpdateInstaller::InstallError& error) {
    return {error.message(), error.message()};
  } catch (const UpdateError& error) {
    return {error.message(), error.message()};
  } catch (const Http::Error& error) {
    return {error.message(), error.message()};
  } catch (const std::exception& error) {
    return {fixed, error.what()};
  } catch (...) {
  }
  return {fixed, "an exception of an unknown type"};
}

}  // namespace

// What one check found, handed from its worker to the main thread.
struct UpdateChecker::Outcome {
  std::optional<ReleaseManifest> manifest;  // verified and stored
  std::string error;                        // the check's failure text
  std::string logLine;                      // the failure as logged
};

UpdateChecker::Dependencies UpdateChecker::Dependencies::forThisMachine(
    Defaults& defaults, Scheduler& scheduler, const std::string& apiBaseURL, std::function<void()> requestQuit,
    std::function<void(const std::filesystem::path&)> reveal, std::shared_ptr<CleanupRegistry> registry) {
  URLSessionTransport::Options options;
  options.maxResponseBytes = UpdateInstaller::Dependencies{}.maxDownloadBytes;  // each request caps itself lower
  auto transport = std::make_shared<URLSessionTransport>(options);
  auto installer =
      std::make_shared<UpdateInstaller>(UpdateInstaller::Dependencies::forThisMachine(transport, std::move(reveal), std::move(registry)));
  Dependencies deps;
  deps.scheduler = &scheduler;
  deps.transport = transport;
  deps.defaults = &defaults;
  // The machine's wake-ups only (logind): a screen saver ending is no reason to check.
  deps.wake = std::make_shared<DBusScreenWatcher>(QDBusConnection(QStringLiteral("vesk-no-session-bus")),
                                                  QDBusConnection::systemBus());
  deps.manifestURL = UpdateConfiguration::manifestURL(apiBaseURL);
  deps.publicKey = UpdateConfiguration::publicKey();
  deps.currentBuild = UpdateConfiguration::currentBuild();
  // The function shares ownership of the installer, so the copy an installation takes to its
  // worker keeps the installer alive.
  deps.install = [installer](const ReleaseManifest& manifest, std::stop_token stop) { installer->install(manifest, stop); };
  deps.requestQuit = std::move(requestQuit);
  return deps;
}

UpdateChecker::UpdateChecker(Dependencies dependencies, QObject* parent)
    : UpdateStatusSource(parent),
      deps_(std::move(dependencies)),
      decision_(UpdateDecision{}, [this] { emit decisionChanged(); }),
      isInstalling_(false, [this] { emit installingChanged(); }),
      installError_(std::nullopt, [this] { emit installErrorChanged(); }),
      isChecking_(false, [this] { emit checkingChanged(); }),
      lastCheck_(std::nullopt, [this] { emit lastCheckChanged(); }),
      checkError_(std::nullopt, [this] { emit checkErrorChanged(); }) {
  // Runs before anyone can have connected, so a new owner must read decision() and not wait for a
  // signal. An update found to be required in an earlier run is known again here without the
  // network.
  decision_.set(UpdateDecision::make(cachedManifest(*deps_.defaults, deps_.publicKey), deps_.currentBuild));
}

// The loop's and the watcher's callbacks capture `this`, so both end before the members go.
UpdateChecker::~UpdateChecker() { stop(); }

std::optional<ReleaseManifest> UpdateChecker::cachedManifest(const Defaults& defaults, const std::string& publicKey) {
  const auto stored = defaults.stringValue(kStoredEnvelopeKey);
  // A missing value and one that is not valid base64 are treated alike: there is no envelope.
  const auto envelope = stored ? Crypto::base64Decode(*stored) : std::nullopt;
  if (!envelope) return std::nullopt;
  try {
    return UpdateVerifier::manifest(*envelope, publicKey);
  } catch (const UpdateError&) {
    return std::nullopt;
  }
}

void UpdateChecker::start() {
  // loop_ doubles as the running flag, which is why stop() resets it and a later start() builds a
  // new one.
  if (loop_) return;
  loop_ = std::make_unique<PeriodicTask>(*deps_.scheduler, kCheckInterval, kCheckTolerance,
                                         [this](PeriodicTask::Done done) { check(std::move(done)); });
  loop_->start();
  if (deps_.wake && !observingWake_) {
    observingWake_ = true;
    // Only the second callback does anything: it starts a check that has no one to report back to.
    deps_.wake->start([] {}, [this] { check(); });
  }
}

void UpdateChecker::stop() {
  if (loop_) loop_->stop();
  loop_.reset();
  // The watcher is stopped only if start() began it, which also covers a null `wake`.
  if (observingWake_) deps_.wake->stop();
  observingWake_ = false;
}

void UpdateChecker::check() { check({}); }

void UpdateChecker::check(std::function<void()> done) {
  // A second request is dropped, not queued, but its `done` is still called, so a round of the
  // loop that meets a running check is not left open.
  if (isChecking_) {
    if (done) done();
    return;
  }
  isChecking_ = true;
  // Everything the worker needs is captured here, so it reads no member. `defaults` is a plain
  // pointer: the object behind it must outlive a running check.
  auto work = [transport = deps_.transport, defaults = deps_.defaults, url = deps_.manifestURL,
               key = deps_.publicKey](std::stop_token stop) {
    Outcome outcome;
    Http::Request request;
    request.url = url;
    request.timeout = kRequestTimeout;
    request.connectTimeout = kRequestTimeout;
    request.followRedirects = false;
    request.maxResponseBytes = kMaxEnvelopeBytes;
    request.headers = InstallCount::headers(*defaults);
    Http::Response response;
    try {
      response = transport->data(request, stop);
    } catch (const std::exception& failure) {
      // The transport's own errors carry a message for display; other exceptions offer only
      // what().
      const auto* http = dynamic_cast<const Http::Error*>(&failure);
      outcome.error = http ? http->message() : failure.what();
      outcome.logLine = "Update check failed: " + outcome.error;
      return outcome;
    }
    // Redirects are off, so a 302 counts as a failure like a 404 and reads "HTTP 302".
    if (response.status != 200) {
      outcome.error = "HTTP " + std::to_string(response.status);
      outcome.logLine = "Update check failed: " + outcome.error;
      return outcome;
    }
    try {
      // Verification comes before storing, so a body that fails it never replaces the stored
      // envelope.
      outcome.manifest = UpdateVerifier::manifest(response.body, key);
    } catch (const UpdateError& failure) {
      outcome.error = failure.message();
      outcome.logLine = "Update check failed: " + outcome.error;
      return outcome;
    }
    try {
      defaults->set(kStoredEnvelopeKey, Crypto::base64(response.body));
    } catch (const std::exception& failure) {
      // A failed write does not fail the check: the manifest still reaches the decision, and only
      // the next start lacks it.
      log().error(std::string("Could not keep the update manifest: ") + failure.what());
    }
    return outcome;
  };
  checks_.run(this, std::move(work), [this, done = std::move(done)](Outcome outcome) {
    // finishCheck() has lowered the checking flag by the time `done` runs, so a check started from
    // there is not turned away.
    finishCheck(std::move(outcome));
    if (done) done();
  });
}

void UpdateChecker::finishCheck(Outcome outcome) {
  if (outcome.manifest) {
    const auto& manifest = *outcome.manifest;
    // Read before the assignment overwrites it. A change from one available release to a newer one
    // alters the decision but not its kind, so decisionChanged fires and stateChanged does not.
    const auto previous = decision_->kind;
    decision_ = UpdateDecision::make(manifest, deps_.currentBuild);
    if (decision_->kind != previous) emit stateChanged();
    checkError_ = std::nullopt;
    log().notice("Update check: latest " + manifest.version + " (build " + std::to_string(manifest.build) +
                 ", minimum " + std::to_string(manifest.minimumBuild) + "), running build " +
                 std::to_string(deps_.currentBuild) + ", " + word(decision_->kind));
  } else {
    log().error(outcome.logLine);
    // decision_ is left alone: an update that was available or required remains so after a failed
    // check.
    checkError_ = outcome.error;
  }
  isChecking_ = false;
  // Set after failures too, so it tells when a check last ended, not when one last succeeded.
  lastCheck_ = deps_.scheduler->clock().now();
}

void UpdateChecker::installUpdate() {
  // Without a manifest there is no release to install, and a second click during an installation
  // has no effect.
  if (!decision_->manifest || isInstalling_) return;
  isInstalling_ = true;
  // The failure of an earlier attempt disappears as soon as the new one starts.
  installError_ = std::nullopt;
  // The manifest is copied, because a check may replace the decision while the installation runs;
  // the worker stays with the release it began with.
  auto work = [install = deps_.install, manifest = *decision_->manifest](std::stop_token stop) {
    std::optional<Failure> failure;
    try {
      install(manifest, stop);
    } catch (...) {
      failure = failureOf(std::current_exception());
    }
    return failure;
  };
  installs_.run(this, std::move(work), [this](std::optional<Failure> failure) {
    if (failure) {
      log().error("Update install failed: " + failure->logLine);
      installError_ = failure->text;
    }
    // Lowered before the quit request, so if the app stays open another installation can be
    // started.
    isInstalling_ = false;
    if (!failure && deps_.requestQuit) deps_.requestQuit();
  });
}

}  // namespace vesk
