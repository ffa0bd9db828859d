/*
 * Assembles a complete settings window whose services share one scheduler and one set of defaults,
 * both taken from the quiet monitor. The constructor works from the bottom up: services first,
 * then the account and Telegram models, then the pages over them, and the window last. A caller
 * that passes a cloud account gets the real models in the pages; otherwise the fakes stand there,
 * and a test steers them through their public fields. Links that the pages open are recorded, not
 * followed.
 */
#pragma once
// The settings window over real services that sample, probe and install nothing, with a fake
// account and Telegram server. Qt test sources only.
#include <QCheckBox>
#include <QTabWidget>

#include "App/Agents/AgentUpkeep.h"
#include "App/AppController.h"
#include "App/Cloud/CloudSession.h"
#include "App/Providers/UsageRefreshService.h"
#include "App/Cloud/AccountModel.h"
#include "App/Cloud/CloudAccountModel.h"
#include "App/Cloud/CloudTelegramModel.h"
#include "App/Websites/AlertNotifier.h"
#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/LiveSyncedSettings.h"
#include "App/Settings/SettingsSync.h"
#include "App/Agents/AgentsSettingsTabs.h"
#include "App/Cloud/CloudSettingsTabs.h"
#include "App/DiskHistory/DiskHistorySettingsTabs.h"
#include "App/Settings/SettingsTabs.h"
#include "App/System/SystemSettingsTabs.h"
#include "App/Updates/UpdatesSettingsTabs.h"
#include "App/Websites/WebsitesSettingsTabs.h"
#include "App/Settings/SettingsWindowController.h"
#include "App/Cloud/TelegramModel.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/Updates/ReleaseNotesList.h"
#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/UpdateCheckSettings.h"
#include "Platform/AutostartEntry.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/FakeUpdateModel.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/QuietMonitor.h"
#include "tests/support/RecordingNotifier.h"

namespace vesk::test {

namespace fs = std::filesystem;

// Stays online and drops the observer, so the watchdog never hears of a link change from here.
class StillLink final : public LinkStateSource {
 public:
  bool isOnline() const override { return true; }
  void observeLink(QObject*, std::function<void()>) override {}
};

// Signed in exactly while signedIn holds a value. Apart from signOut the actions do nothing, so a
// click on them changes no state.
class FakeAccount final : public AccountModel {
 public:
  std::optional<Me> me() const override { return signedIn; }
  bool isWorking() const override { return false; }
  std::optional<std::string> error() const override { return std::nullopt; }
  std::optional<std::string> pendingEmail() const override { return std::nullopt; }
  std::string hiddenEmailDomain() const override { return "privaterelay.appleid.com"; }
  bool isWaitingForBrowser() const override { return false; }
  void abandonEmailSignIn() override {}
  void refresh() override {}
  void requestEmailCode(const std::string&) override {}
  void resendEmailCode() override {}
  void signInWithApple() override {}
  void cancelAppleSignIn() override {}
  void verifyEmailCode(const std::string&) override {}
  void signOut() override {
    signedIn.reset();
    emit changed();
  }
  void deleteAccount() override {}
  // Setting this directly emits nothing; a test that does so with the window already built has to
  // emit changed() itself for listeners to notice.
  std::optional<Me> signedIn;
};

// Telegram settings on a server that answers at once.
class FakeTelegram final : public TelegramModel {
 public:
  std::string chatID() const override { return storedChat; }
  bool hasBotToken() const override { return storedToken; }
  bool isWorking() const override { return false; }
  std::optional<Status> status() const override { return currentStatus; }
  // Calls done before it returns, so the caller's follow-up runs inside its own call. The counter
  // lets a test check how often a load was asked for.
  void load(std::function<void()> done) override {
    ++loads;
    done();
  }
  // Keeps only whether a token exists, not its text: "abc" gives true and an empty string gives
  // false, with the same status either way.
  void saveBotToken(const std::string& token, std::function<void()> done) override {
    storedToken = !token.empty();
    currentStatus = Status{"Saved on the server.", false};
    emit changed();
    done();
  }
  // Leaves currentStatus as it was, so the message of an earlier save stays.
  void removeBotToken() override {
    storedToken = false;
    emit changed();
  }
  void saveChatID(const std::string& id) override {
    storedChat = id;
    currentStatus = Status{"Saved on the server.", false};
    emit changed();
  }
  void sendTest() override {}
  // Ignores its first argument and hands over whatever the test put in found, which is empty by
  // default, before returning.
  void findChats(const std::string&, std::function<void(std::vector<Chat>)> done) override { done(found); }

  std::string storedChat;
  bool storedToken = false;
  std::optional<Status> currentStatus;
  std::vector<Chat> found;
  int loads = 0;
};

// The app's cloud pieces, for a window over the real account instead of the fakes.
struct CloudPieces {
  // Decides between real models and fakes. Once it is set, browser and telegram must be set too,
  // because the harness dereferences both without a check. All three are borrowed and stay the
  // caller's.
  CloudAccount* account = nullptr;
  WebAuthenticationSession* browser = nullptr;
  TelegramSettings* telegram = nullptr;
  // Used with the fakes as well; by default the Websites page is an empty widget.
  std::function<QWidget*()> websitesTab = [] { return new QWidget; };
};

// Both the canned answer and the store use this constant, since the fake transport is set up for
// exactly this address.
inline constexpr const char* kReleaseNotesURL = "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable";

// The window over real services that sample, probe and install nothing.
struct Harness {
  // Declared first because the members below are built on its defaults, and so destroyed last.
  test::QuietMonitor quiet;
  Defaults& defaults = quiet.defaults;
  StillLink link;
  std::unique_ptr<ConnectionWatchdog> watchdog;
  std::unique_ptr<UsageRefreshService> usage;
  std::unique_ptr<AgentUpkeep> agents;
  std::unique_ptr<AppController> controller;
  // Receives what desktop sends. The watchdog gets a recorder of its own in the constructor, so
  // connection alerts don't turn up here.
  test::RecordingNotifier notifications;
  AlertNotifier desktop{defaults, notifications};
  DiskGrowthSettings disk{defaults};
  FakeAccount account;
  FakeTelegram telegram;
  test::FakeUpdateModel updates;
  // Two published releases, the first the running one.
  std::shared_ptr<FakeHTTPTransport> notesService = [] {
    // The older release has empty notes in both languages, which gives the list a release without
    // text to deal with.
    auto service = std::make_shared<FakeHTTPTransport>();
    service->on(kReleaseNotesURL,
                {200,
                 R"([{"version":"0.1.0","build":100,"published_at":"2026-03-01T12:00:00Z","notes_cs":"",)"
                 R"("notes_en":"Release notes in the About tab."},)"
                 R"({"version":"0.0.9","build":99,"published_at":"2026-02-14T12:00:00Z","notes_cs":"","notes_en":""}])",
                 std::nullopt});
    return service;
  }();
  ReleaseNotesStore releaseNotes{notesService, kReleaseNotesURL};
  std::unique_ptr<LiveSyncedSettings> live;
  std::unique_ptr<SettingsSync> sync;
  std::vector<QUrl> opened;
  SettingsWindowController::Dependencies dependencies;  // what `window` was made with
  std::unique_ptr<SettingsWindowController> window;

  // These three stay null when the window runs on the fakes.
  std::unique_ptr<CloudSession> session;
  std::unique_ptr<CloudAccountModel> cloudAccount;
  std::unique_ptr<CloudTelegramModel> cloudTelegram;

  explicit Harness(CloudPieces cloud = {}) {
    test::qtApp();
    ConnectionWatchdog::Dependencies probe;
    probe.scheduler = &quiet.scheduler;
    // Never calls its callback, so no probe ever delivers a result.
    probe.probe = [](ConnectionWatchdog::ProbeDone) {};
    probe.notifier = std::make_shared<test::RecordingNotifier>();
    watchdog = std::make_unique<ConnectionWatchdog>(link, defaults, probe);
    UsageRefreshService::Dependencies usageDeps;
    usageDeps.scheduler = &quiet.scheduler;
    // A refresh does nothing and there is no stored snapshot, so the usage service starts without
    // data. The step after a pass calls done at once, because a pass waiting for it would
    // otherwise not end.
    usageDeps.refresh = [](auto) {};
    usageDeps.loadSnapshot = [] { return std::optional<UsageSnapshot>(); };
    usageDeps.afterPass = [](std::function<void()> done) { done(); };
    usage = std::make_unique<UsageRefreshService>(std::move(usageDeps));
    AgentUpkeep::Dependencies agentDeps;
    agentDeps.defaults = &defaults;
    agentDeps.scheduler = &quiet.scheduler;
    // The temporary home, so that agent files are looked for there and not in the home of whoever
    // runs the tests.
    agentDeps.home = quiet.home.home();
    agents = std::make_unique<AgentUpkeep>(std::move(agentDeps));
    AppController::Dependencies deps;
    deps.defaults = &defaults;
    deps.usage = usage.get();
    deps.agents = agents.get();
    deps.loginItem = AutostartEntry::forThisMachine();
    deps.executable = "/usr/bin/vesk";
    controller = std::make_unique<AppController>(std::move(deps));
    live = std::make_unique<LiveSyncedSettings>(*quiet.monitor, *watchdog, desktop, *agents);
    // The folder has to exist before it is chosen, as the sync engine reports a missing one as
    // unavailable. The engine's start() isn't called here.
    fs::create_directories(quiet.home.root() / "Sync");
    sync = std::make_unique<SettingsSync>(SettingsSync::Dependencies{live.get(), &defaults, &quiet.scheduler});
    sync->setSyncFolder(quiet.home.root() / "Sync");

    if (cloud.account) {
      // The session's first callback continues immediately and the second does nothing, so no
      // outside work holds up a session step.
      session = std::make_unique<CloudSession>(
          CloudSession::Dependencies{cloud.account, cloud.telegram, [](CloudSession::Done then) { then(); }, [] {}});
      cloudAccount = std::make_unique<CloudAccountModel>(*cloud.account, *cloud.browser, *session);
      cloudTelegram = std::make_unique<CloudTelegramModel>(*cloud.telegram);
    }
    // The cast gives both branches the type AccountModel; the real model and the fake are
    // unrelated classes, and the conditional wouldn't compile without it. The result refers to the
    // chosen object, with no copy made. The Telegram line works the same way.
    AccountModel& accountModel = cloud.account ? static_cast<AccountModel&>(*cloudAccount) : account;
    TelegramModel& telegramModel = cloud.account ? static_cast<TelegramModel&>(*cloudTelegram) : telegram;
    // This and other callbacks below keep this, so a harness must stay at one address for as long
    // as its window lives.
    const auto openURL = [this](const QUrl& url) { opened.push_back(url); };
    const auto now = [this] { return quiet.scheduler.clock().now(); };
    // Stands in for the folder dialog and answers with an empty path, as if no folder had been
    // picked.
    const auto noFolder = [](QWidget*, const QString&) { return QString(); };
    // The app's tabs in the app's order, over these services.
    SettingsWindowController::Dependencies w;
    // Tests select pages by position, so the order is part of the contract: General is 0, the
    // account 2, Websites 3, Notifications 4 and About 5. The Telegram rows take the account model
    // as well as their own.
    w.pages = {
        SettingsPage::form("General", QStringLiteral("gearshape"),
                           {{"",
                             {SettingsTabs::launchAtLogin(*controller), AgentsSettingsTabs::sessionTracking(*agents),
                              SettingsTabs::installCount(*controller)}},
                            {"Claude",
                             {AgentsSettingsTabs::claudeLimits(*agents),
                              SettingsTabs::usageCommand(*controller, openURL)}},
                            {"Sync", {SettingsTabs::settingsSync(*sync, noFolder, now)}}}),
        SystemSettingsTabs::menuBar(*quiet.monitor),
        CloudSettingsTabs::account(accountModel),
        {"Websites", QStringLiteral("globe"), std::move(cloud.websitesTab), {}},
        SettingsPage::form("Notifications", QStringLiteral("bell.badge"),
                           {{"This computer",
                             {WebsitesSettingsTabs::websiteAlerts(desktop),
                              SystemSettingsTabs::connectionAlerts(*watchdog, "1.1.1.1"),
                              DiskHistorySettingsTabs::diskGrowthAlerts(disk)}},
                            {"Telegram", {CloudSettingsTabs::telegram(telegramModel, accountModel)}}}),
        UpdatesSettingsTabs::about(
            {"0.1.0", 100, openURL, now},
            [this] {
              return new UpdateCheckSettings(updates, [this] { return quiet.scheduler.clock().now(); },
                                             [] { return std::string("en"); });
            },
            [this] { return new ReleaseNotesList(releaseNotes, {"0.1.0", 100, "en"}); }),
    };
    w.defaults = &defaults;
    // Copied before the move on the next line, which would leave nothing dependable to copy.
    dependencies = w;
    window = std::make_unique<SettingsWindowController>(std::move(w));
  }

  QTabWidget* tabs() { return window->window()->findChild<QTabWidget*>(QStringLiteral("tabs")); }
  // Finds a child by object name and type together, for example named<QLineEdit> with "chatID". A
  // wrong name or another widget type gives null, so check the result before using it.
  template <class Widget>
  Widget* named(const QString& name) {
    return window->window()->findChild<Widget*>(name);
  }
  // Matches the whole label of a checkbox and returns the first hit, on whichever page it is, or
  // null.
  QCheckBox* switchNamed(const QString& text) {
    for (auto* box : window->window()->findChildren<QCheckBox*>())
      if (box->text() == text) return box;
    return nullptr;
  }
};

}  // namespace vesk::test
