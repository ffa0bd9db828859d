/*
 * Builds the settings rows for the cloud account and its Telegram alerts over two models. Data
 * runs in a circle: a button or the Return key passes typed text to a model, the model's `changed`
 * signal refreshes the form, and the functions given to `bind` read the model again and set texts,
 * visibility and enabled states. Handlers therefore leave the widgets' state to the bound
 * functions, apart from a few input fields. The models are held by reference, so they must outlive
 * the forms and the callbacks.
 */
#include "App/Cloud/CloudSettingsTabs.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/Cloud/AccountModel.h"
#include "App/Cloud/TelegramModel.h"
#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsNote.h"
#include "App/Settings/SettingsTexts.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/ButtonStyle.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::CloudSettingsTabs {

namespace {
// The English text is the lookup key and the values go in after the lookup, so one translation
// serves every number: "up to %lld" with "10" reads "up to 10" in English.
QString fill(const char* english, std::initializer_list<std::string> values) {
  return QString::fromStdString(LocaleFormat::fill(localized(english), values));
}
QProgressBar* busyIndicator() {
  auto* busy = new QProgressBar;
  busy->setRange(0, 0);
  busy->setMaximumSize(60, 10);
  busy->setTextVisible(false);
  return busy;
}
QLabel* plainLabel() {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);  // the service's texts are shown as they are
  label->setWordWrap(true);
  return label;
}


// The widgets of both states are created once, and the bound function near the end shows one set
// depending on `account.me()`. Widgets made here without a parent get one when a layout inside the
// form takes them, so a new one must be added to such a layout or nothing deletes it.
QWidget* accountContent(AccountModel& account) {
  auto* form = new SettingsForm;

  // Signed out: Apple, then the e-mail code.
  auto* outBox = new QWidget;
  auto* out = new QVBoxLayout(outBox);
  out->setContentsMargins(0, 0, 0, 0);
  auto* signedOutSection = form->section(localizedText("Vesk account"));
  signedOutSection->addWidget(outBox);
  auto* apple = new QPushButton(localizedText("Sign in with Apple"));
  apple->setObjectName(QStringLiteral("signInWithApple"));
  apple->setMinimumHeight(30);
  apple->setStyleSheet(ButtonStyle::signInWithApple());
  out->addWidget(apple);
  // The sign-in page is in the browser; its link brings the answer back, or the user gives up.
  auto* waiting = new QWidget;
  waiting->setObjectName(QStringLiteral("browserWait"));
  auto* waitingRow = new QHBoxLayout(waiting);
  waitingRow->setContentsMargins(0, 0, 0, 0);
  auto* waitingText = plainLabel();
  waitingText->setText(localizedText("Finish signing in in your browser."));
  auto* cancelWait = new QPushButton(localizedText("Cancel"));
  cancelWait->setObjectName(QStringLiteral("cancelBrowserWait"));
  waitingRow->addWidget(waitingText, 1);
  waitingRow->addWidget(cancelWait);
  out->addWidget(waiting);
  out->addWidget(new SettingsNote(localizedText("Signing in lets the Vesk server check your websites around the clock. Apple can "
                                       "hide your email; this computer keeps its own revocable token in the keyring.")));
  auto* emailSection = form->section(localizedText("Or sign in with a code sent to your email"));
  auto* emailRow = new QWidget;
  auto* emailLayout = new QHBoxLayout(emailRow);
  emailLayout->setContentsMargins(0, 0, 0, 0);
  auto* email = new QLineEdit;
  email->setObjectName(QStringLiteral("email"));
  email->setPlaceholderText(QStringLiteral("you@example.com"));
  auto* sendCode = new QPushButton(localizedText("Send code"));
  emailLayout->addWidget(email, 1);
  emailLayout->addWidget(sendCode);
  emailSection->addWidget(emailRow);
  auto* codeRows = new QWidget;
  auto* codeLayout = new QVBoxLayout(codeRows);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  auto* sentTo = plainLabel();
  codeLayout->addWidget(sentTo);
  auto* codeRow = new QHBoxLayout;
  auto* code = new QLineEdit;
  code->setObjectName(QStringLiteral("code"));
  code->setPlaceholderText(QStringLiteral("123456"));
  QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The code is set larger than the field's own font: 10 points become 13.
  codeFont.setPointSizeF(code->font().pointSizeF() * 1.3);
  code->setFont(codeFont);
  auto* signIn = new QPushButton(localizedText("Sign in"));
  signIn->setDefault(true);
  codeRow->addWidget(code, 1);
  codeRow->addWidget(signIn);
  codeLayout->addLayout(codeRow);
  auto* linkRow = new QHBoxLayout;
  auto* differentEmail = new QPushButton(localizedText("Use a different email"));
  auto* newCode = new QPushButton(localizedText("Send a new code"));
  for (auto* link : {differentEmail, newCode}) link->setFlat(true);
  linkRow->addWidget(differentEmail);
  linkRow->addStretch(1);
  linkRow->addWidget(newCode);
  codeLayout->addLayout(linkRow);
  emailSection->addWidget(codeRows);
  auto* outError = plainLabel();
  applyTone(outError, SettingsTexts::Tone::error);
  emailSection->addWidget(outError);
  auto* outBusy = busyIndicator();
  emailSection->addWidget(outBusy);

  // Signed in: the account's rows, sign-out and deletion.
  auto* inSection = form->section(localizedText("Vesk account"));
  auto* rows = new QFormLayout;
  auto* emailValue = plainLabel();
  auto* planValue = plainLabel();
  auto* sitesValue = plainLabel();
  auto* checksValue = plainLabel();
  rows->addRow(localizedText("Email"), emailValue);
  rows->addRow(localizedText("Plan"), planValue);
  rows->addRow(localizedText("Websites"), sitesValue);
  rows->addRow(localizedText("Checks"), checksValue);
  inSection->addLayout(rows);
  auto* signOutRow = new QHBoxLayout;
  auto* inBusy = busyIndicator();
  auto* signOut = new QPushButton(localizedText("Sign out"));
  signOutRow->addStretch(1);
  signOutRow->addWidget(inBusy);
  signOutRow->addWidget(signOut);
  inSection->addLayout(signOutRow);
  auto* deleteSection = form->section({});
  auto* inError = plainLabel();
  applyTone(inError, SettingsTexts::Tone::error);
  deleteSection->addWidget(inError);
  auto* remove = new QPushButton(localizedText("Delete account…"));
  remove->setStyleSheet(ButtonStyle::destructive());
  deleteSection->addWidget(remove, 0, Qt::AlignLeft);
  deleteSection->addWidget(new SettingsNote(localizedText("Deletes your account, websites, their history and alert settings on "
                                                 "the Vesk server. This can't be undone.")));
  form->finish();

  // Return in the field reaches this even while the button is disabled, so the conditions that
  // enable the button are tested again here.
  auto requestCode = [&account, email] {
    if (!SettingsTexts::canRequestCode(email->text().toStdString()) || account.isWorking()) return;
    account.requestEmailCode(email->text().toStdString());
  };
  auto verifyCode = [&account, code] {
    if (!SettingsTexts::isCompleteCode(code->text().toStdString()) || account.isWorking()) return;
    // Copied before the clear, which empties the field. A rejected code therefore has to be typed
    // anew.
    const std::string typed = code->text().toStdString();
    code->clear();
    account.verifyEmailCode(typed);
  };
  // The form is the context object of these connections: they end when it is destroyed, so no
  // handler runs on a deleted field.
  QObject::connect(apple, &QPushButton::clicked, form, [&account] { account.signInWithApple(); });
  QObject::connect(cancelWait, &QPushButton::clicked, form, [&account] { account.cancelAppleSignIn(); });
  QObject::connect(sendCode, &QPushButton::clicked, form, requestCode);
  QObject::connect(email, &QLineEdit::returnPressed, form, requestCode);
  QObject::connect(signIn, &QPushButton::clicked, form, verifyCode);
  QObject::connect(code, &QLineEdit::returnPressed, form, verifyCode);
  QObject::connect(differentEmail, &QPushButton::clicked, form, [&account, code] {
    code->clear();
    account.abandonEmailSignIn();
  });
  QObject::connect(newCode, &QPushButton::clicked, form, [&account, code] {
    code->clear();
    account.resendEmailCode();
  });
  QObject::connect(signOut, &QPushButton::clicked, form, [&account] { account.signOut(); });
  QObject::connect(remove, &QPushButton::clicked, form, [&account, remove] {
    QMessageBox confirm(QMessageBox::Warning, localizedText("Delete your Vesk account?"),
                        localizedText("Your websites stop being monitored and their history is deleted."), QMessageBox::Cancel,
                        remove->window());
    auto* destroy = confirm.addButton(localizedText("Delete account"), QMessageBox::DestructiveRole);
    // Blocks in its own event loop until there is an answer. Only the destructive button leads to
    // the deletion; Cancel, Escape or closing the box changes nothing.
    confirm.exec();
    if (confirm.clickedButton() == destroy) account.deleteAccount();
  });

  // Runs on every refresh, even for each typed letter, so it only reads the model and sets
  // widgets. The widget pointers are captured by value because later runs come after
  // accountContent has returned and its locals are gone.
  form->bind([=, &account] {
    const auto me = account.me();
    const bool working = account.isWorking();
    const auto pending = account.pendingEmail();
    const QString error = QString::fromStdString(account.error().value_or(""));
    // Hiding the widget that holds a section's layout takes everything in that section with it.
    // All four sections depend on the same value, so the signed-out and signed-in groups don't
    // show together.
    signedOutSection->parentWidget()->setVisible(!me);
    emailSection->parentWidget()->setVisible(!me);
    inSection->parentWidget()->setVisible(me.has_value());
    deleteSection->parentWidget()->setVisible(me.has_value());
    apple->setEnabled(!working);
    waiting->setVisible(!me && account.isWaitingForBrowser());
    emailRow->setVisible(!pending);
    // Asked before setVisible changes the answer. isHidden looks at the widget's own flag, whereas
    // isVisible would also be false while a parent isn't shown. Focus moves only at the change
    // from hidden to shown; otherwise each refresh would pull it back into the code field.
    const bool codeRowsAppear = pending && codeRows->isHidden();
    codeRows->setVisible(pending.has_value());
    if (codeRowsAppear) code->setFocus();
    if (pending) sentTo->setText(fill("We sent a 6-digit code to %@. It expires in 10 minutes.", {*pending}));
    sendCode->setEnabled(!working && SettingsTexts::canRequestCode(email->text().toStdString()));
    signIn->setEnabled(!working && SettingsTexts::isCompleteCode(code->text().toStdString()));
    differentEmail->setEnabled(!working);
    newCode->setEnabled(!working);
    // Both labels get the same text, since the account has one error; the signed-in state decides
    // which of them shows, and an empty text hides both.
    outError->setText(error);
    outError->setVisible(!me && !error.isEmpty());
    outBusy->setVisible(!me && working);
    inError->setText(error);
    inError->setVisible(me && !error.isEmpty());
    inBusy->setVisible(me && working);
    remove->setEnabled(!working);
    if (me) {
      emailValue->setText(QString::fromStdString(SettingsTexts::accountEmail(me->email, account.hiddenEmailDomain())));
      planValue->setText(QString::fromStdString(SettingsTexts::planName(me->plan)));
      sitesValue->setText(fill("up to %lld", {std::to_string(me->maxSites)}));
      checksValue->setText(fill("every %lld min or less often", {std::to_string(me->minIntervalMinutes)}));
    }
  });
  // Send code and Sign in depend on what is typed, which the model doesn't know until it is
  // submitted, so the fields refresh the form themselves.
  QObject::connect(email, &QLineEdit::textChanged, form, &SettingsForm::refresh);
  QObject::connect(code, &QLineEdit::textChanged, form, &SettingsForm::refresh);
  QObject::connect(&account, &AccountModel::changed, form, &SettingsForm::refresh);
  form->refresh();
  return scrolling(form);
}

// The signed-in rows of the Telegram section: the bot token and chat id go to the server only
// through their "Save" buttons, the token to Telegram only through "Find".
QWidget* telegramRows(TelegramModel& telegram, AccountModel& account, SettingsForm* form) {
  auto* rows = new QWidget;
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);

  // The stored token is never put into a field: this row only says that one exists, and the
  // password field below is for typing a new one.
  auto* savedRow = new QWidget;
  auto* saved = new QHBoxLayout(savedRow);
  saved->setContentsMargins(0, 0, 0, 0);
  saved->addWidget(new QLabel(localizedText("Bot token")));
  saved->addStretch(1);
  auto* lock = new QLabel;
  lock->setPixmap(symbol(QStringLiteral("lock.fill")).pixmap(12, 12));
  saved->addWidget(lock);
  auto* savedText = new QLabel(localizedText("Saved on the server"));
  applyTone(savedText, SettingsTexts::Tone::note);
  saved->addWidget(savedText);
  auto* remove = new QPushButton(localizedText("Remove"));
  saved->addWidget(remove);
  layout->addWidget(savedRow);

  auto* tokenRow = new QHBoxLayout;
  auto* token = new QLineEdit;
  token->setObjectName(QStringLiteral("botToken"));
  token->setEchoMode(QLineEdit::Password);
  token->setPlaceholderText(localizedText("From @BotFather"));
  auto* saveToken = new QPushButton(localizedText("Save"));
  saveToken->setObjectName(QStringLiteral("saveBotToken"));
  tokenRow->addWidget(new QLabel(localizedText("Bot token")));
  tokenRow->addWidget(token, 1);
  tokenRow->addWidget(saveToken);
  layout->addLayout(tokenRow);

  auto* chatRow = new QHBoxLayout;
  auto* chatID = new QLineEdit;
  chatID->setObjectName(QStringLiteral("chatID"));
  chatID->setPlaceholderText(QStringLiteral("123456789"));
  auto* find = new QPushButton(localizedText("Find"));
  find->setObjectName(QStringLiteral("findChats"));
  find->setToolTip(localizedText("Paste the bot token first; it's used once to look up who messaged the bot."));
  auto* saveChat = new QPushButton(localizedText("Save"));
  saveChat->setObjectName(QStringLiteral("saveChatID"));
  chatRow->addWidget(new QLabel(localizedText("Chat ID")));
  chatRow->addWidget(chatID, 1);
  chatRow->addWidget(find);
  chatRow->addWidget(saveChat);
  layout->addLayout(chatRow);

  auto* pickerRow = new QWidget;
  auto* pickerLayout = new QHBoxLayout(pickerRow);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  auto* chats = new QComboBox;
  pickerLayout->addWidget(new QLabel(localizedText("Chat")));
  pickerLayout->addWidget(chats, 1);
  layout->addWidget(pickerRow);

  auto* testRow = new QHBoxLayout;
  auto* sendTest = new QPushButton(localizedText("Send test message"));
  auto* busy = new QProgressBar;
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
    // The answer may come after the tab is closed; the QPointer is null then, where a plain
    // pointer would dangle. The field is cleared only if the model reports a token, so while there
    // is none the typed text stays for another try.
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
      if (!field || !picker) return;
      // Adding the first item moves the current index from -1 to 0, and the picker's handler below
      // would write the chat id in the middle of filling. With the signal held back, the id is set
      // once, after the list is complete.
      const QSignalBlocker quiet(picker);
      picker->clear();
      for (const auto& chat : found)
        picker->addItem(QString::fromStdString(chat.name), QString::number(chat.id));
      // Two chats with ids 111 and 222 put 111 in the field and show the picker; a single chat
      // fills the field and leaves the picker hidden; none keeps what was typed.
      if (!found.empty()) field->setText(QString::number(found.front().id));
      // Needed although the text field refreshes the form on its own: with no chats found, or the
      // same id again, its text doesn't change, yet the picker row must follow the new count.
      form->refresh();
    });
  });
  QObject::connect(chats, &QComboBox::currentIndexChanged, rows, [chats, chatID](int index) {
    // The index is -1 when nothing is selected, and there is no id to copy then. A choice only
    // fills the field; Save sends it.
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
  // `changed` isn't limited to sign-ins, so the last known state is kept and compared; loading on
  // each signal would overwrite a chat id being typed. Going from false to true loads, true to
  // true does nothing, and true to false ends at the check in `load`. The shared pointer keeps the
  // flag alive after this function returns.
  auto wasSignedIn = std::make_shared<bool>(account.isSignedIn());
  QObject::connect(&account, &AccountModel::changed, rows, [load, wasSignedIn, &account] {
    if (*wasSignedIn == account.isSignedIn()) return;
    *wasSignedIn = account.isSignedIn();
    load();
  });
  load();

  form->bind([=, &telegram] {
    const bool working = telegram.isWorking();
    savedRow->setVisible(telegram.hasBotToken());
    // Save and Find both work from the typed token, so one already stored on the server doesn't
    // enable them.
    saveToken->setEnabled(!token->text().isEmpty() && !working);
    find->setEnabled(!token->text().isEmpty() && !working);
    // An emptied field also differs from a stored id, so with "123" stored, Save can send an empty
    // one.
    saveChat->setEnabled(chatID->text().toStdString() != telegram.chatID() && !working);
    pickerRow->setVisible(chats->count() >= 2);
    // The test depends on the stored chat id, not the typed one, so a first id has to be saved
    // before the button works.
    sendTest->setEnabled(!telegram.chatID().empty() && !working);
    busy->setVisible(working);
    const auto current = telegram.status();
    status->setVisible(current.has_value());
    if (current) {
      status->setText(QString::fromStdString(current->text));
      applyTone(status, current->isError ? SettingsTexts::Tone::error : SettingsTexts::Tone::plain);
      // The green goes into the label's style sheet, and an error empties that sheet, since the
      // same label shows both kinds of message.
      if (!current->isError) status->setStyleSheet(QStringLiteral("color: %1").arg(SystemColors::green().name()));
      else status->setStyleSheet({});
    }
  });
  QObject::connect(&telegram, &TelegramModel::changed, form, &SettingsForm::refresh);
  return rows;
}

}  // namespace

SettingsPage account(AccountModel& account) {
  // The tab reloads the account each time it comes into view.
  return {"Account", QStringLiteral("person.crop.circle"), [&account] { return accountContent(account); }, [&account] {
            if (account.isSignedIn()) account.refresh();
          }};
}

// The rows are built later, when the returned function is called with a form, so both models must
// still exist then.
SettingsRows telegram(TelegramModel& telegram, AccountModel& account) {
  return [&telegram, &account](SettingsForm& form, QVBoxLayout* section) {
    auto* hint = new QWidget;
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    auto* hintIcon = new QLabel;
    hintIcon->setPixmap(symbol(QStringLiteral("person.crop.circle.badge.exclamationmark")).pixmap(16, 16));
    hintRow->addWidget(hintIcon);
    hintRow->addWidget(new QLabel(localizedText("Sign in to your Vesk account in the Account tab.")), 1);
    section->addWidget(hint);
    // Built even while signed out, because the rows carry the listener that loads the settings
    // once the user signs in.
    auto* rows = telegramRows(telegram, account, &form);
    section->addWidget(rows);
    form.addNote(section, localizedText("The Vesk server sends website alerts to Telegram, also while this computer is asleep. "
                               "Create a bot with @BotFather, save its token, send the bot any message and press Find."));
    // Exactly one of the two shows, depending on the sign-in; the note under them stays in both
    // cases.
    form.bind([hint, rows, &account] {
      hint->setVisible(!account.isSignedIn());
      rows->setVisible(account.isSignedIn());
    });
    // UniqueConnection refuses a second link between the same signal and slot, so a form that
    // already listens to the account this way isn't refreshed twice for one change.
    QObject::connect(&account, &AccountModel::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::CloudSettingsTabs
