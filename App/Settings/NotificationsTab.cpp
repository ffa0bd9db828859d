/*
 * Supplies row builders for the Notifications tab: website, connection, disk growth and Telegram
 * alerts. The first three are switches that read and write their model through callbacks and
 * refresh the form on its change signals. The Telegram section comes from telegramRows, whose
 * requests finish in callbacks that may run after the tab has closed, so these hold their fields
 * in QPointers. One binding there works out which of its widgets show and which are enabled, and
 * it runs on model changes and on edits of the token or chat id.
 */
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Settings/AccountModel.h"
#include "App/Websites/AlertNotifier.h"
#include "App/Settings/DiskGrowthSettings.h"
#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsTabs.h"
#include "App/Settings/TelegramModel.h"
#include "App/System/ConnectionWatchdog.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::SettingsTabs {

namespace {
QString text(const char* english) { return QString::fromStdString(localized(english)); }

// The signed-in rows of the Telegram section: the bot token and chat id go to the server only
// through their "Save" buttons, the token to Telegram only through "Find".
QWidget* telegramRows(TelegramModel& telegram, AccountModel& account, SettingsForm* form) {
  auto* rows = new QWidget;
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);

  // Shown only while the model reports a saved token. The entry row below stays visible, so a new
  // token can be entered over a saved one.
  auto* savedRow = new QWidget;
  auto* saved = new QHBoxLayout(savedRow);
  saved->setContentsMargins(0, 0, 0, 0);
  saved->addWidget(new QLabel(text("Bot token")));
  saved->addStretch(1);
  auto* lock = new QLabel;
  lock->setPixmap(symbol(QStringLiteral("lock.fill")).pixmap(12, 12));
  saved->addWidget(lock);
  auto* savedText = new QLabel(text("Saved on the server"));
  applyTone(savedText, SettingsTexts::Tone::note);
  saved->addWidget(savedText);
  auto* remove = new QPushButton(text("Remove"));
  saved->addWidget(remove);
  layout->addWidget(savedRow);

  auto* tokenRow = new QHBoxLayout;
  auto* token = new QLineEdit;
  token->setObjectName(QStringLiteral("botToken"));
  token->setEchoMode(QLineEdit::Password);
  token->setPlaceholderText(text("From @BotFather"));
  auto* saveToken = new QPushButton(text("Save"));
  saveToken->setObjectName(QStringLiteral("saveBotToken"));
  tokenRow->addWidget(new QLabel(text("Bot token")));
  tokenRow->addWidget(token, 1);
  tokenRow->addWidget(saveToken);
  layout->addLayout(tokenRow);

  auto* chatRow = new QHBoxLayout;
  auto* chatID = new QLineEdit;
  chatID->setObjectName(QStringLiteral("chatID"));
  chatID->setPlaceholderText(QStringLiteral("123456789"));
  auto* find = new QPushButton(text("Find"));
  find->setObjectName(QStringLiteral("findChats"));
  find->setToolTip(text("Paste the bot token first; it's used once to look up who messaged the bot."));
  auto* saveChat = new QPushButton(text("Save"));
  saveChat->setObjectName(QStringLiteral("saveChatID"));
  chatRow->addWidget(new QLabel(text("Chat ID")));
  chatRow->addWidget(chatID, 1);
  chatRow->addWidget(find);
  chatRow->addWidget(saveChat);
  layout->addLayout(chatRow);

  auto* pickerRow = new QWidget;
  auto* pickerLayout = new QHBoxLayout(pickerRow);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  auto* chats = new QComboBox;
  pickerLayout->addWidget(new QLabel(text("Chat")));
  pickerLayout->addWidget(chats, 1);
  layout->addWidget(pickerRow);

  auto* testRow = new QHBoxLayout;
  auto* sendTest = new QPushButton(text("Send test message"));
  auto* busy = new QProgressBar;
  // A range of 0 to 0 makes Qt draw a busy bar without a percentage.
  busy->setRange(0, 0);
  busy->setMaximumSize(60, 10);
  busy->setTextVisible(false);
  auto* status = new QLabel;
  status->setTextFormat(Qt::PlainText);  // Telegram's and the server's own words
  status->setWordWrap(true);
  testRow->addWidget(sendTest);
  testRow->addWidget(busy);
  testRow->addWidget(status, 1);
  layout->addLayout(testRow);

  QObject::connect(saveToken, &QPushButton::clicked, rows, [&telegram, token] {
    // The reply can come after the tab is gone, so the pointer must turn null rather than dangle.
    // The typed token is cleared only if the model has one by then; otherwise it stays for another
    // try.
    QPointer<QLineEdit> field(token);
    telegram.saveBotToken(token->text().toStdString(), [&telegram, field] {
      if (field && telegram.hasBotToken()) field->clear();
    });
  });
  QObject::connect(remove, &QPushButton::clicked, rows, [&telegram] { telegram.removeBotToken(); });
  QObject::connect(find, &QPushButton::clicked, rows, [&telegram, token, chatID, chats, form] {
    QPointer<QLineEdit> field(chatID);
    QPointer<QComboBox> picker(chats);
    telegram.findChats(token->text().toStdString(), [field, picker, form](std::vector<TelegramModel::Chat> found) {
      // Both fields are destroyed along with the form, so this check also keeps the raw form
      // pointer from being used after its end.
      if (!field || !picker) return;
      // Without the blocker, clear and the first addItem would emit currentIndexChanged, and the
      // handler below would write to the chat id field in the middle of the rebuild.
      const QSignalBlocker quiet(picker);
      picker->clear();
      for (const auto& chat : found)
        picker->addItem(QString::fromStdString(chat.name), QString::number(chat.id));
      // The first chat is taken at once; with an empty result the typed id stays.
      if (!found.empty()) field->setText(QString::number(found.front().id));
      // The blocked picker triggers no refresh, nor does a setText that leaves the text unchanged,
      // yet the picker row depends on the new number of chats.
      form->refresh();
    });
  });
  QObject::connect(chats, &QComboBox::currentIndexChanged, rows, [chats, chatID](int index) {
    // The index is -1 when the box is empty, and then there is no id to copy.
    if (index >= 0) chatID->setText(chats->itemData(index).toString());
  });
  QObject::connect(saveChat, &QPushButton::clicked, rows, [&telegram, chatID] {
    telegram.saveChatID(chatID->text().toStdString());
  });
  QObject::connect(sendTest, &QPushButton::clicked, rows, [&telegram] { telegram.sendTest(); });
  QObject::connect(token, &QLineEdit::textChanged, form, &SettingsForm::refresh);
  QObject::connect(chatID, &QLineEdit::textChanged, form, &SettingsForm::refresh);

  // The server's settings, loaded when the tab is built and whenever the account signs in;
  // the stored chat id replaces what was typed.
  auto load = [&telegram, &account, chatID] {
    if (!account.isSignedIn()) return;
    QPointer<QLineEdit> field(chatID);
    telegram.load([&telegram, field] {
      if (field) field->setText(QString::fromStdString(telegram.chatID()));
    });
  };
  // Holds the last sign-in state, so that only a flip gets past the handler's first line: a change
  // that leaves it as it was must not reload and overwrite a half-typed chat id. It sits behind a
  // shared_ptr because a lambda's own copies are const.
  auto wasSignedIn = std::make_shared<bool>(account.isSignedIn());
  QObject::connect(&account, &AccountModel::changed, rows, [load, wasSignedIn, &account] {
    if (*wasSignedIn == account.isSignedIn()) return;
    *wasSignedIn = account.isSignedIn();
    // After a sign-out load returns at its first line, so only a sign-in asks the server.
    load();
  });
  load();

  form->bind([=, &telegram] {
    const bool working = telegram.isWorking();
    savedRow->setVisible(telegram.hasBotToken());
    saveToken->setEnabled(!token->text().isEmpty() && !working);
    find->setEnabled(!token->text().isEmpty() && !working);
    // Compares with the stored id: with 123 stored, typing 1234 enables the button and going back
    // to 123 disables it. An emptied field differs too, so it can be saved.
    saveChat->setEnabled(chatID->text().toStdString() != telegram.chatID() && !working);
    // A single chat is already in the id field, so a choice is offered from two on.
    pickerRow->setVisible(chats->count() >= 2);
    // Depends on the stored id, not the typed one, so a new id has to be saved before it can be
    // tested.
    sendTest->setEnabled(!telegram.chatID().empty() && !working);
    busy->setVisible(working);
    const auto current = telegram.status();
    status->setVisible(current.has_value());
    if (current) {
      status->setText(QString::fromStdString(current->text));
      applyTone(status, current->isError ? SettingsTexts::Tone::error : SettingsTexts::Tone::plain);
      // A style sheet wins over the palette that applyTone sets, so success turns green here and
      // an error has to clear the sheet for its red to show.
      if (!current->isError) status->setStyleSheet(QStringLiteral("color: %1").arg(SystemColors::green().name()));
      else status->setStyleSheet({});
    }
  });
  QObject::connect(&telegram, &TelegramModel::changed, form, &SettingsForm::refresh);
  return rows;
}
}  // namespace

SettingsRows websiteAlerts(AlertNotifier& alerts) {
  return [&alerts](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Show website alerts as notifications"), [&alerts] { return alerts.desktopEnabled(); },
                   [&alerts](bool on) { alerts.setDesktopEnabled(on); });
    QObject::connect(&alerts, &AlertNotifier::desktopEnabledChanged, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

SettingsRows connectionAlerts(ConnectionWatchdog& watchdog, std::string latencyHost) {
  return [&watchdog, latencyHost = std::move(latencyHost)](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, text("Notify when offline"), [&watchdog] { return watchdog.alertsEnabled(); },
                   [&watchdog](bool on) { watchdog.setAlertsEnabled(on); });
    // Turning the offline alert off greys this switch out but leaves its own value alone, and the
    // switch goes on showing it.
    form.addSwitch(section, text("Monitor latency and notify when the connection is poor"),
                   [&watchdog] { return watchdog.latencyMonitoringEnabled(); },
                   [&watchdog](bool on) { watchdog.setLatencyMonitoringEnabled(on); },
                   [&watchdog] { return watchdog.alertsEnabled(); });
    form.addNote(section, QString::fromStdString(LocaleFormat::fill(
                              localized("Latency is checked once a minute with a tiny TCP connection to %@."), {latencyHost})));
    // Both signals have the same type, which lets the list be deduced; a signal with other
    // arguments would need its own connect.
    for (auto signal : {&ConnectionWatchdog::alertsEnabledChanged, &ConnectionWatchdog::latencyMonitoringEnabledChanged})
      QObject::connect(&watchdog, signal, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

SettingsRows diskGrowthAlerts(DiskGrowthSettings& disk) {
  return [&disk](SettingsForm& form, QVBoxLayout* section) {
    // While recording is off, this switch is greyed out and the note about paused recording shows.
    form.addSwitch(section, text("Notify about rapid disk space loss"), [&disk] { return disk.alertsEnabled(); },
                   [&disk](bool on) { disk.setAlertsEnabled(on); }, [&disk] { return disk.isEnabled(); });
    form.addNote(section, text("Recording is paused. Saved history is kept."), [&disk] { return !disk.isEnabled(); });
    form.addNote(section, text("Disk growth history and its recording switch are in Disk → Cleanup → Disk growth."));
    QObject::connect(&disk, &DiskGrowthSettings::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

SettingsRows telegram(TelegramModel& telegram, AccountModel& account) {
  return [&telegram, &account](SettingsForm& form, QVBoxLayout* section) {
    auto* hint = new QWidget;
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    auto* hintIcon = new QLabel;
    hintIcon->setPixmap(symbol(QStringLiteral("person.crop.circle.badge.exclamationmark")).pixmap(16, 16));
    hintRow->addWidget(hintIcon);
    hintRow->addWidget(new QLabel(text("Sign in to your Vesk account in the Account tab.")), 1);
    section->addWidget(hint);
    auto* rows = telegramRows(telegram, account, &form);
    section->addWidget(rows);
    form.addNote(section, text("The Vesk server sends website alerts to Telegram, also while this computer is asleep. "
                               "Create a bot with @BotFather, save its token, send the bot any message and press Find."));
    // Exactly one of the two shows. The rows are built even when signed out and merely hidden, so
    // signing in needs no rebuild.
    form.bind([hint, rows, &account] {
      hint->setVisible(!account.isSignedIn());
      rows->setVisible(account.isSignedIn());
    });
    QObject::connect(&account, &AccountModel::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::SettingsTabs
