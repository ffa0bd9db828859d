/*
 * Builds the update widgets on request and signals when they should be built again. A copy of the
 * last decision filters the model's signal, while a new pending version is passed on as it comes.
 * Notes arrive by a loop: makeWhatsNewBanner() posts a load, the store's releasesChanged becomes
 * changed(), and the next call finds the text.
 */
#include "App/Updates/UpdateArea.h"

#include <QPointer>

#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateBanner.h"
#include "App/Updates/UpdateModel.h"
#include "App/Updates/UpdateRequiredView.h"
#include "App/Updates/WhatsNew.h"
#include "App/Updates/WhatsNewBanner.h"
#include "PlatformUI/MainThread.h"

namespace vesk {

UpdateArea::UpdateArea(UpdateModel& model, WhatsNew& whatsNew, ReleaseNotesStore& releaseNotes,
                       std::function<std::string()> locale, QObject* parent)
    : QObject(parent),
      model_(model),
      whatsNew_(whatsNew),
      releaseNotes_(releaseNotes),
      locale_(std::move(locale)),
      decision_(model.decision()) {
  // Checks and installations change the model too; only a new decision changes the area.
  connect(&model_, &UpdateModel::changed, this, [this] {
    if (model_.decision() == decision_) return;
    decision_ = model_.decision();
    emit changed();
  });
  connect(&whatsNew_, &WhatsNew::pendingVersionChanged, this, &UpdateArea::changed);
  connect(&releaseNotes_, &ReleaseNotesStore::releasesChanged, this, [this] {
    // Without a pending notice a new list alters nothing that this area shows.
    if (showsWhatsNew()) emit changed();
  });
}

bool UpdateArea::showsWhatsNew() const { return whatsNew_.pendingVersion().has_value(); }

std::optional<std::string> UpdateArea::whatsNewNotes() const { return whatsNew_.notes(releaseNotes_, locale_()); }

QWidget* UpdateArea::makeRequiredView() const { return new UpdateRequiredView(model_, locale_()); }

QWidget* UpdateArea::makeBanner() const {
  const auto& manifest = model_.decision().manifest;
  return manifest ? new UpdateBanner(*manifest, model_, locale_()) : nullptr;
}

QWidget* UpdateArea::makeWhatsNewBanner() {
  const auto& version = whatsNew_.pendingVersion();
  if (!version) return nullptr;
  const auto notes = whatsNewNotes();
  // Once per run: a failed load leaves the banner without notes, with no retry while shown.
  if (!notes && !askedForNotes_) {
    // Set before the post, so a second call ahead of the load does not queue another. Posting
    // keeps the store's signals out of the building of this widget.
    askedForNotes_ = true;
    MainThread::post(&releaseNotes_, [store = &releaseNotes_] { store->load(); });
  }
  // The banner may outlive the notice's owner, so the pointer is tested at the click and again
  // when the posted dismissal runs.
  QPointer<WhatsNew> whatsNew(&whatsNew_);
  return new WhatsNewBanner(*version, notes, [whatsNew] {
    if (whatsNew) MainThread::post(whatsNew.data(), [whatsNew] { if (whatsNew) whatsNew->dismiss(); });
  });
}

}  // namespace vesk
