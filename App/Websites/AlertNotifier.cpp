/*
 * Turns website alerts into desktop notifications. One observable switch, loaded from the stored
 * defaults, gates deliver, which passes title and body on and leaves out the address.
 */
#include "App/Websites/AlertNotifier.h"

#include "Platform/Log.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("alerts");
  return instance;
}

}  // namespace

// An absent key counts as on. Later changes to the observable emit the signal and go to the same
// key.
AlertNotifier::AlertNotifier(Defaults& defaults, Notifier& notifications, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      notifications_(notifications),
      desktopEnabled_(defaults.boolValue(kDesktopEnabledKey).value_or(true), [this] { emit desktopEnabledChanged(); },
                      persistedTo<bool>(defaults, kDesktopEnabledKey)) {}

void AlertNotifier::setDesktopEnabled(bool enabled) {
  desktopEnabled_.set(enabled);
  if (enabled) requestAuthorization();
}

void AlertNotifier::requestAuthorization() {
  // Desktop notification services on Linux grant every client; there is nothing to ask.
}

void AlertNotifier::deliver(const SiteAlert::Message& message, const WebAddress& /*url*/, const std::string& identifier) {
  if (!desktopEnabled()) return;
  // The callback captures nothing, so it does not depend on this object still existing.
  notifications_.deliver(identifier, message.title, message.body, [](Notifier::Outcome outcome) {
    if (outcome == Notifier::Outcome::Unavailable)
      log().error("Notification failed: no notification service answered");
  });
}

}  // namespace vesk
