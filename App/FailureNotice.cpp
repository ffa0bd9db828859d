/*
 * Writes the failure to the log before handing it to the notifier, so the record does not depend
 * on delivery.
 */
#include "App/FailureNotice.h"

#include "Platform/Log.h"
#include "PlatformUI/Notifier.h"

namespace vesk::FailureNotice {

void show(Notifier& notifier, const std::string& title, const std::string& body) {
  Log("app").notice(title + ": " + body);
  notifier.deliver(kIdentifier, title, body, {});
}

}  // namespace vesk::FailureNotice
