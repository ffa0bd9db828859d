#pragma once
#include <QUrl>

#include <chrono>
#include <functional>
#include <string>

#include "App/Settings/SettingsPage.h"

class QWidget;

namespace vesk {

class GeneralSettings;
class SettingsSync;

// The General tab's rows of the app's own settings and of the settings sync; the features bring
// their own pages and rows. Each redraws whenever a model it shows changes.
namespace SettingsTabs {

using OpenURL = std::function<void(const QUrl&)>;
using Now = std::function<std::chrono::system_clock::time_point()>;
// Asks the user for a folder; empty = cancelled.
using ChooseFolder = std::function<QString(QWidget* parent, const QString& current)>;

SettingsRows launchAtLogin(GeneralSettings& app);
SettingsRows installCount(GeneralSettings& app);
SettingsRows usageCommand(GeneralSettings& app, OpenURL openURL);
SettingsRows settingsSync(SettingsSync& sync, ChooseFolder chooseFolder, Now now);

}  // namespace SettingsTabs

}  // namespace vesk
