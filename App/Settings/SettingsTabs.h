#pragma once
#include "App/Settings/SettingsWindowController.h"

class QWidget;

namespace vesk {

// The content of each tab of the settings window, built over the window's dependencies. Each
// redraws whenever a model it shows changes.
namespace SettingsTabs {

QWidget* general(const SettingsWindowController::Dependencies& deps);
QWidget* menuBar(const SettingsWindowController::Dependencies& deps);
QWidget* account(const SettingsWindowController::Dependencies& deps);
QWidget* notifications(const SettingsWindowController::Dependencies& deps);
QWidget* about(const SettingsWindowController::Dependencies& deps);

}  // namespace SettingsTabs

}  // namespace vesk
