#pragma once
#include <QUrl>

#include <chrono>
#include <functional>
#include <string>

#include "App/Settings/SettingsPage.h"

class QWidget;

namespace vesk {

// The updates' part of the settings window: the About tab.
namespace UpdatesSettingsTabs {

using OpenURL = std::function<void(const QUrl&)>;
using Now = std::function<std::chrono::system_clock::time_point()>;

// The version, the update row and the release notes (new widgets of the update feature on each
// opening), and the links.
struct AboutFacts {
  std::string version;
  long long build = 0;
  OpenURL openURL;
  Now now;
};
SettingsPage about(AboutFacts facts, std::function<QWidget*()> makeUpdateStatus,
                   std::function<QWidget*()> makeReleaseNotes);

}  // namespace UpdatesSettingsTabs
}  // namespace vesk
