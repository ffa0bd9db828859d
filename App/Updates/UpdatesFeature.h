#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "App/Settings/SettingsTabs.h"
#include "App/Updates/UpdateChecker.h"

class QWidget;

namespace vesk {

class CleanupRegistry;
class Clock;
class Defaults;
class FileRevealer;
class HTTPTransport;
class ReleaseNotesStore;
class UpdateArea;
class UpdateModel;
class WhatsNew;

// Self-updating as the app uses it: the update checker (the controller's update source, which
// keeps running while an update is required), the release notes, the what's-new notice, and
// the views over them. Main thread only.
class UpdatesFeature : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    UpdateChecker::Dependencies checker;  // its defaults also keep the what's-new state
    std::shared_ptr<HTTPTransport> notesTransport;
    std::string releaseNotesURL;
    std::string currentVersion;
    std::function<std::string()> locale;  // of notes, dates and texts

    // This machine's checker and installer (UpdateChecker::Dependencies::forThisMachine), which
    // shows an archive it cannot install in the file manager, the release notes over the same
    // transport, the built-in version and the app's locale. `requestQuit` ends the app after an
    // installation through the quit guard.
    static Dependencies forThisMachine(Defaults& defaults, Scheduler& scheduler, const std::string& apiBaseURL,
                                       std::function<void()> requestQuit, std::shared_ptr<FileRevealer> revealer,
                                       std::shared_ptr<CleanupRegistry> registry);
  };

  explicit UpdatesFeature(Dependencies dependencies, QObject* parent = nullptr);
  ~UpdatesFeature() override;

  // The service and the update gate's source: hand it to the controller as its update
  // source, which starts and stops it; it must not be suspended with the monitors.
  UpdateChecker& checker() { return *checker_; }
  UpdateStatusSource* status() { return checker_.get(); }
  UpdateModel& model() { return *model_; }
  ReleaseNotesStore& releaseNotes() { return *releaseNotes_; }
  WhatsNew& whatsNew() { return *whatsNew_; }
  // The overview's update views.
  UpdateArea& overviewArea() { return *area_; }
  bool isFirstLaunchOfVersion() const;

  // The About tab's update row and its release notes, new on every call.
  QWidget* makeUpdateStatus() const;
  QWidget* makeReleaseNotesList() const;
  // The About tab over them; its links open through `openURL`.
  SettingsPage aboutPage(SettingsTabs::OpenURL openURL);

 signals:
  // Once the event loop runs, when this launch is the first of the running version: the
  // shell then reloads every widget timeline.
  void firstLaunchOfVersion();

 private:
  std::string currentVersion_;
  std::int64_t currentBuild_;
  std::function<std::string()> locale_;
  const Clock* clock_;  // the checker's: "checked 5 minutes ago"
  std::unique_ptr<UpdateChecker> checker_;
  std::unique_ptr<UpdateModel> model_;
  std::unique_ptr<ReleaseNotesStore> releaseNotes_;
  std::unique_ptr<WhatsNew> whatsNew_;
  std::unique_ptr<UpdateArea> area_;
};

}  // namespace vesk
