/*
 * Seeds the observable from the store and hands it two callbacks: one emits the change signal, one
 * writes back.
 */
#include "App/Settings/DesktopAlertsSetting.h"

#include "Platform/Defaults.h"

namespace vesk {

DesktopAlertsSetting::DesktopAlertsSetting(Defaults& defaults, QObject* parent)
    : QObject(parent),
      desktopEnabled_(defaults.boolValue(kKey).value_or(true), [this] { emit desktopEnabledChanged(); },
                      persistedTo<bool>(defaults, kKey)) {}

}  // namespace vesk
