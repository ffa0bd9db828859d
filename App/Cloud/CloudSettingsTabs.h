#pragma once
#include "App/Settings/SettingsPage.h"

namespace vesk {

class AccountModel;
class TelegramModel;

// The cloud account's part of the settings window: the Account tab and the Notifications tab's
// Telegram rows. Each redraws whenever a model it shows changes.
namespace CloudSettingsTabs {

// The cloud account; it reloads the account each time it comes into view.
SettingsPage account(AccountModel& account);
// The Telegram alerts the cloud service sends, for a signed-in account.
SettingsRows telegram(TelegramModel& telegram, AccountModel& account);

}  // namespace CloudSettingsTabs
}  // namespace vesk
