/*
 * Joins the four change signals of the settings into the one changed() signal, which tells
 * listeners only to read the state again.
 */
#include "App/Cloud/CloudTelegramModel.h"

namespace vesk {

CloudTelegramModel::CloudTelegramModel(TelegramSettings& settings, QObject* parent)
    : TelegramModel(parent), settings_(settings) {
  for (auto signal : {&TelegramSettings::chatIDChanged, &TelegramSettings::hasBotTokenChanged,
                      &TelegramSettings::isWorkingChanged, &TelegramSettings::statusChanged})
    connect(&settings_, signal, this, &TelegramModel::changed);
}

}  // namespace vesk
