/*
 * Wires the updater together and hands out its views. The dependencies are moved into the checker,
 * the model wraps that checker, and the what's-new state is decided from the cached manifest
 * before the overview area is built over all of them. The widget factories read the same model,
 * notes store and clock, so what they return must not outlive this object.
 */
#include "App/Updates/UpdatesFeature.h"

#include "App/Updates/CheckerUpdateModel.h"
#include "App/Updates/ReleaseNotesList.h"
#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateArea.h"
#include "App/Updates/UpdateCheckSettings.h"
#include "App/Updates/WhatsNew.h"
#include "Core/Text/AppLocale.h"
#include "Core/Updates/UpdateConfiguration.h"
#include "PlatformUI/FileRevealer.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

UpdatesFeature::Dependencies UpdatesFeature::Dependencies::forThisMachine(Defaults& defaults, Scheduler& scheduler,
                                                                         const std::string& apiBaseURL,
                                                                         std::function<void()> requestQuit,
                                                                         std::shared_ptr<FileRevealer> revealer,
                                                                         std::shared_ptr<CleanupRegistry> registry) {
  // The installer asks from its worker; the file manager is asked on the main thread.
  auto reveal = [revealer = std::weak_ptr<FileRevealer>(revealer)](const std::filesystem::path& item) {
    // The lambda holds the revealer weakly, so an installer that keeps this callback doesn't
    // extend the revealer's life. The path is copied because the post may run after the worker has
    // moved on.
    MainThread::post(revealer, [item](FileRevealer& shown) { shown.reveal(item, {}); });
  };
  Dependencies deps;
  deps.checker = UpdateChecker::Dependencies::forThisMachine(defaults, scheduler, apiBaseURL, std::move(requestQuit),
                                                             std::move(reveal), std::move(registry));
  // The checker's dependencies have to be filled first, since the notes share their transport.
  deps.notesTransport = deps.checker.transport;
  deps.releaseNotesURL = UpdateConfiguration::releaseNotesURL(apiBaseURL);
  deps.currentVersion = UpdateConfiguration::currentVersion();
  deps.locale = [] { return AppLocale::current(); };
  return deps;
}

// The build number and the clock's address are read here, before the body moves the checker's
// dependencies away. The clock is kept as a plain pointer into the scheduler, which must therefore
// outlive this object.
UpdatesFeature::UpdatesFeature(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      currentVersion_(std::move(dependencies.currentVersion)),
      currentBuild_(dependencies.checker.currentBuild),
      locale_(std::move(dependencies.locale)),
      clock_(&dependencies.checker.scheduler->clock()) {
  Defaults& defaults = *dependencies.checker.defaults;
  // The stored manifest of the running version tells that the updater installed it.
  auto installed = UpdateChecker::cachedManifest(defaults, dependencies.checker.publicKey);
  // From here on dependencies.checker is moved from; the defaults reference and the manifest were
  // taken out beforehand.
  checker_ = std::make_unique<UpdateChecker>(std::move(dependencies.checker));
  model_ = std::make_unique<CheckerUpdateModel>(*checker_);
  releaseNotes_ = std::make_unique<ReleaseNotesStore>(std::move(dependencies.notesTransport),
                                                      std::move(dependencies.releaseNotesURL));
  whatsNew_ = std::make_unique<WhatsNew>(currentVersion_, std::move(installed), defaults);
  area_ = std::make_unique<UpdateArea>(*model_, *whatsNew_, *releaseNotes_, locale_);
  // Posting instead of emitting directly gives the creator time to connect, as nobody can be
  // listening during construction.
  if (whatsNew_->isFirstLaunchOfVersion()) MainThread::post(this, [this] { emit firstLaunchOfVersion(); });
}

// Defined here because the header only forward-declares several of the types its unique_ptr
// members delete.
UpdatesFeature::~UpdatesFeature() = default;

bool UpdatesFeature::isFirstLaunchOfVersion() const { return whatsNew_->isFirstLaunchOfVersion(); }

QWidget* UpdatesFeature::makeUpdateStatus() const {
  return new UpdateCheckSettings(*model_, [clock = clock_] { return clock->now(); }, locale_);
}

// The locale is resolved now, so an existing list keeps its language, while the update status
// receives the function itself.
QWidget* UpdatesFeature::makeReleaseNotesList() const {
  return new ReleaseNotesList(*releaseNotes_, {currentVersion_, currentBuild_, locale_()});
}

SettingsPage UpdatesFeature::aboutPage(SettingsTabs::OpenURL openURL) {
  return SettingsTabs::about({currentVersion_, currentBuild_, std::move(openURL), [clock = clock_] { return clock->now(); }},
                             [this] { return makeUpdateStatus(); }, [this] { return makeReleaseNotesList(); });
}

}  // namespace vesk
