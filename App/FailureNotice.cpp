#include "App/FailureNotice.h"

#include "Platform/Log.h"
#include "PlatformUI/DesktopNotifications.h"

namespace vesk::FailureNotice {

void show(const std::string& title, const std::string& body) {
  Log("app").notice(title + ": " + body);
  DesktopNotifications::shared().deliver(QString::fromLatin1(kIdentifier), QString::fromStdString(title),
                                         QString::fromStdString(body));
}

}  // namespace vesk::FailureNotice
