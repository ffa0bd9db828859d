#pragma once
#include <QObject>

#include <optional>
#include <string>
#include <string_view>

#include "Core/Updates/ReleaseManifest.h"
#include "PlatformUI/Observable.h"

namespace vesk {

class Defaults;
class ReleaseNotesStore;

// The one-time "what's new" notice: decided once per launch from the version launched last,
// kept pending across launches of the same version until dismissed. Main thread only.
class WhatsNew : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kLastLaunchedKey = "lastLaunchedVersion";
  static constexpr const char* kPendingKey = "whatsNewPendingVersion";

  // `installedManifest` is the checker's cached manifest (UpdateChecker::cachedManifest); it is
  // kept only when it describes `currentVersion`. Updates both keys of `defaults` at once.
  WhatsNew(std::string currentVersion, std::optional<ReleaseManifest> installedManifest, Defaults& defaults,
           QObject* parent = nullptr);

  const std::optional<std::string>& pendingVersion() const { return pendingVersion_; }
  bool isFirstLaunchOfVersion() const { return isFirstLaunchOfVersion_; }
  const std::optional<ReleaseManifest>& installedManifest() const { return installedManifest_; }

  // The notice's text: the installed manifest's notes, else the store's entry for the pending
  // version; none without a pending notice or a text.
  std::optional<std::string> notes(const ReleaseNotesStore& store, std::string_view locale) const;
  // Forgets the pending notice for good.
  void dismiss();

 signals:
  void pendingVersionChanged();

 private:
  Defaults& defaults_;
  std::optional<ReleaseManifest> installedManifest_;
  bool isFirstLaunchOfVersion_ = false;
  Observable<std::optional<std::string>> pendingVersion_;
};

}  // namespace vesk
