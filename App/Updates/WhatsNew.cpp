/*
 * Decides at construction whether the running version deserves a what's-new notice, and supplies
 * its text until it is dismissed. The state lives in two stored keys, the version launched last
 * and the version whose notice is pending, so the old values must be read before new ones are
 * written.
 */
#include "App/Updates/WhatsNew.h"

#include "App/Updates/ReleaseNotesStore.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"

namespace vesk {
namespace {

// A failed store is logged and swallowed, so it can't stop the launch or the write that follows.
template <class Change>
void write(const char* key, Change change) {
  try {
    change();
  } catch (const std::exception& error) {
    Log("updates").error(std::string("Could not store ") + key + ": " + error.what());
  }
}

}  // namespace

WhatsNew::WhatsNew(std::string currentVersion, std::optional<ReleaseManifest> installedManifest, Defaults& defaults,
                   QObject* parent)
    : QObject(parent), defaults_(defaults), pendingVersion_(std::nullopt, [this] { emit pendingVersionChanged(); }) {
  if (installedManifest && installedManifest->version == currentVersion) installedManifest_ = std::move(installedManifest);
  const auto last = defaults_.stringValue(kLastLaunchedKey);
  // A missing value also differs from the current version, so the very first launch counts as
  // well.
  isFirstLaunchOfVersion_ = last != currentVersion;
  // A change of version (also a downgrade) brings a notice; a first launch ever only when the
  // updater installed this version.
  if ((last && *last != currentVersion) || (!last && installedManifest_))
    write(kPendingKey, [&] { defaults_.set(kPendingKey, currentVersion); });
  write(kLastLaunchedKey, [&] { defaults_.set(kLastLaunchedKey, currentVersion); });
  // Reading the key back also finds a notice left undismissed by an earlier launch. With 1.2
  // running, a leftover 1.1 is ignored.
  if (defaults_.stringValue(kPendingKey) == currentVersion) pendingVersion_ = currentVersion;
}

std::optional<std::string> WhatsNew::notes(const ReleaseNotesStore& store, std::string_view locale) const {
  if (!pendingVersion_.get()) return std::nullopt;
  if (installedManifest_)
    if (auto text = installedManifest_->notesFor(locale)) return text;
  for (const auto& release : store.releases())
    if (release.version == *pendingVersion_.get()) return release.notesFor(locale);
  return std::nullopt;
}

void WhatsNew::dismiss() {
  write(kPendingKey, [&] { defaults_.remove(kPendingKey); });
  pendingVersion_ = std::nullopt;
}

}  // namespace vesk
