/*
 * Covers the overview popover from its data to its widgets. The first tests check the plain
 * functions that turn a usage snapshot into blocks and a setup state into links; the later ones
 * build real widgets, publish snapshots through a fake model and look up the result by object
 * name. Time comes from a manual scheduler, so redraws happen only when a test advances it. Tests
 * that depend on the home folder or on environment variables replace them for their own duration.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "App/OverviewPopover.h"
#include "App/ProviderSetupLinks.h"
#include "Core/Text/AppLocale.h"
#include "Platform/Defaults.h"
#include "Shared/Usage/UsageWindowRow.h"
#include "tests/support/FakeOverviewModel.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Kind = SetupLink::Kind;

// The redraw test compares labels with texts worked out for this moment, so it must equal the time
// at which the popover's clock starts.
const Dates::Date kNow = Dates::fromSecondsSince1970(1'800'000'000);  // the ManualClock's start

// Builds the usage of one provider with at most one window. Without a percentage the window list
// stays empty, which is how the tests express a provider that has a setup state but no data.
ProviderUsage usage(Provider provider, std::optional<double> percent, std::optional<ProviderSetup> setup = std::nullopt,
                    std::optional<Dates::Date> resetsAt = std::nullopt) {
  ProviderUsage value;
  value.provider = provider;
  value.updatedAt = kNow - 10s;
  value.setup = setup;
  if (percent) value.windows.push_back(UsageWindow{rawValue(provider) == "claude" ? "claude-5h" : "codex-300", 300,
                                                   std::nullopt, *percent, resetsAt});
  return value;
}

// Collects the texts of labels at any depth below the root, so checks don't depend on how the
// widgets are nested.
QStringList labelTexts(const QWidget* root) {
  QStringList texts;
  for (const auto* label : root->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

// The relative reset time a row shows at `now`.
QString resetText(const ProviderUsage& value, Dates::Date now) {
  // Uses the same formatting function as the row, so the test doesn't fix the wording. The value
  // needs at least one window, since at(0) throws on an empty list; a window without a reset time
  // gives an empty string.
  return QString::fromStdString(
      UsageWindowRow::content(value.windows.at(0), now, true, AppLocale::current()).reset.value_or(""));
}

TEST(OverviewPopoverTest, UsageBlocksFollowTheSnapshotOrderAndItsSetupStates) {
  const UsageSnapshot snapshot{{usage(Provider::codex, 40), usage(Provider::claude, 12, ProviderSetup::claudeCodeSignedOut)}};
  // A block holds the provider, a hint line and the setup state whose links to show. The last two
  // stay empty for a provider that needs no setup, as for the first one here.
  const auto blocks = OverviewPopover::usageBlocks(snapshot);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], (OverviewPopover::UsageBlock{Provider::codex, std::nullopt, std::nullopt}));
  // Setup with windows: the hint line and the links.
  EXPECT_EQ(blocks[1].provider, Provider::claude);
  EXPECT_EQ(blocks[1].setupHint, message(ProviderSetup::claudeCodeSignedOut));
  EXPECT_EQ(blocks[1].setupLinks, ProviderSetup::claudeCodeSignedOut);
  // Setup without windows: the usage view shows the note itself, so only the links follow.
  const auto missing = OverviewPopover::usageBlocks(UsageSnapshot{{usage(Provider::claude, std::nullopt, ProviderSetup::claudeCodeMissing)}});
  EXPECT_EQ(missing[0], (OverviewPopover::UsageBlock{Provider::claude, std::nullopt, ProviderSetup::claudeCodeMissing}));
  // Codex signed out: its sentence, and none of Claude's links.
  const auto codex = OverviewPopover::usageBlocks(UsageSnapshot{{usage(Provider::codex, std::nullopt, ProviderSetup::codexSignedOut)}});
  EXPECT_EQ(codex[0], (OverviewPopover::UsageBlock{Provider::codex, std::nullopt, std::nullopt}));
  // Passing true for the found tool shows that the missing links come from the Codex state and not
  // from a missing program.
  EXPECT_TRUE(ProviderSetupLinks::links(ProviderSetup::codexSignedOut, true, ClaudeLinks{}).empty());
  EXPECT_NE(message(ProviderSetup::codexSignedOut).find("codex login"), std::string::npos);
}

// The first link depends on the state and on whether the tool was found, and the usage page
// follows as the second. When signed out, a found tool gives the sign-in action, which has a
// tooltip and no address, and a missing one gives the guide. The missing state gives the install
// guide even with the tool found.
TEST(OverviewPopoverTest, SetupLinksOfferSignInInstallAndTheUsagePage) {
  const ClaudeLinks standard;
  const SetupLink usagePage{Kind::claudeUsage, "Usage on claude.ai", "", "https://claude.ai/settings/usage"};
  struct Case {
    ProviderSetup setup;
    bool cliFound;
    SetupLink first;
  };
  for (const auto& c : {
           Case{ProviderSetup::claudeCodeSignedOut, true, {Kind::signIn, "Sign in in Terminal", "Runs claude auth login", ""}},
           Case{ProviderSetup::claudeCodeSignedOut, false,
                {Kind::signInGuide, "How to sign in", "", "https://code.claude.com/docs/en/setup#authenticate"}},
           Case{ProviderSetup::claudeCodeMissing, true,
                {Kind::installGuide, "How to install", "", "https://code.claude.com/docs/en/setup"}},
       }) {
    EXPECT_EQ(ProviderSetupLinks::links(c.setup, c.cliFound, standard), (std::vector<SetupLink>{c.first, usagePage}))
        << rawValue(c.setup) << " cli " << c.cliFound;
  }
}

TEST(OverviewPopoverTest, LinkHostsComeFromSettingsOnlyWhenTheyAreHostNames) {
  test::TempHome home;
  Defaults defaults(home.root() / "defaults.json");
  // Nothing has been stored yet, so this reads the standard host.
  EXPECT_EQ(ClaudeLinks::from(defaults).webAppHost, "claude.ai");
  defaults.set(ClaudeLinks::kDocsHostKey, "docs.example.org");
  defaults.set(ClaudeLinks::kWebAppHostKey, "claude.example.org");
  const auto custom = ClaudeLinks::from(defaults);
  EXPECT_EQ(custom.installGuide(), "https://docs.example.org/docs/en/setup");
  EXPECT_EQ(custom.claudeUsage(), "https://claude.example.org/settings/usage");
  // The visible text names the configured host too, so the label and the address it opens agree.
  EXPECT_EQ(ProviderSetupLinks::links(ProviderSetup::claudeCodeMissing, false, custom)[1].text, "Usage on claude.example.org");
  // Anything that could change where a link leads falls back to the standard host.
  for (const char* bad : {"evil.example/x?", "user@claude.ai", "claude.ai:8080", "", ".claude.ai", "a..b", "claude.ai#"}) {
    defaults.set(ClaudeLinks::kWebAppHostKey, bad);
    EXPECT_EQ(ClaudeLinks::from(defaults).webAppHost, "claude.ai") << bad;
  }
  // A stored value of the wrong type is treated like a bad name: it falls back and doesn't throw.
  defaults.set(ClaudeLinks::kWebAppHostKey, 42);
  EXPECT_EQ(ClaudeLinks::from(defaults).webAppHost, "claude.ai");
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // Keeps only the pointer to the name, which must outlive the object; the tests pass string
  // literals.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because that call may invalidate the pointer
    // getenv returned. An empty optional records that the variable was not set, which differs from
    // set but empty.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed again, not left behind as an empty one.
  ~ScopedVariable() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The sign-in button needs the tool and a terminal to run it in; else the guide link shows.
TEST(OverviewPopoverTest, SignInNeedsATerminalToRunIn) {
  test::TempHome home;
  test::qtApp();
  const auto claude = home.home() / ".local/bin/claude";
  test::writeText(claude, "#!/bin/sh\n");
  std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
  ScopedVariable noTerminal("TERMINAL", "");
  // The test never creates this folder, so terminals installed on the machine can't be found
  // through PATH and bring the sign-in link back.
  ScopedVariable emptyPath("PATH", (home.root() / "no-programs").string());
  ProviderSetupLinks row(ProviderSetup::claudeCodeSignedOut, ClaudeLinks{}, {[] {}, [](const QUrl&) {}});
  EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("signIn")), nullptr);
  QStringList texts;
  for (auto* label : row.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("How to sign in")));
}

TEST(OverviewPopoverTest, TheSignInLinkRunsTheLauncherAndTheOthersOpenTheirPage) {
  test::TempHome home;
  test::qtApp();
  const auto claude = home.home() / ".local/bin/claude";
  test::writeText(claude, "#!/bin/sh\n");
  std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
  const auto terminal = home.root() / "bin/some-terminal";
  test::writeText(terminal, "#!/bin/sh\n");
  std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
  // Names the terminal by its full path, so the result doesn't depend on which terminals the
  // machine has.
  ScopedVariable named("TERMINAL", terminal.string());
  int signIns = 0;
  QStringList opened;
  ProviderSetupLinks row(ProviderSetup::claudeCodeSignedOut, ClaudeLinks{},
                         {[&] { ++signIns; }, [&](const QUrl& url) { opened << url.toString(); }});
  auto* signIn = row.findChild<QLabel*>(QStringLiteral("signIn"));
  ASSERT_NE(signIn, nullptr);
  EXPECT_EQ(signIn->toolTip(), QStringLiteral("Runs claude auth login"));
  // Emitting the signal stands in for a click on the link, so no mouse position or layout is
  // needed.
  emit signIn->linkActivated(QStringLiteral("#"));
  EXPECT_EQ(signIns, 1);
  for (auto* label : row.findChildren<QLabel*>())
    if (label != signIn) emit label->linkActivated(label->text().section('"', 1, 1));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://claude.ai/settings/usage")});
  EXPECT_EQ(signIns, 1);
}

// Owns the popover and what it works with. The popover is declared last and so destroyed first,
// while the model and scheduler it was given still exist. The link action captures this, so a
// harness must not be copied or moved.
struct Harness {
  test::TempHome home;
  ManualScheduler scheduler;
  test::FakeOverviewModel model;
  QStringList opened;
  ProviderSetupLinks::Actions links{[] {}, [this](const QUrl& url) { opened << url.toString(); }};
  std::unique_ptr<OverviewPopover> popover;

  Harness() {
    // Qt needs its application object before the first widget is created.
    test::qtApp();
    popover = std::make_unique<OverviewPopover>(model, OverviewPopover::Dependencies{[] {}, [] {}, links, {}, &scheduler});
  }

  // Runs the event loop once the snapshot is out, so queued updates are done before the test
  // looks. Sections come and go with a snapshot, so look widgets up again afterwards instead of
  // keeping old pointers.
  void publish(UsageSnapshot snapshot) {
    model.publish(std::move(snapshot));
    test::processEvents();
  }
  // Gives null when no child has that name and type, which the tests also use to show that a
  // section is absent.
  template <class T = QWidget>
  T* find(const char* name) const { return popover->findChild<T*>(QString::fromLatin1(name)); }
};

// Walks through three states: no snapshot yet, a snapshot with two providers, and an empty
// snapshot. The first and the last must stay distinct, since only the first means that data is
// still to come.
TEST(OverviewPopoverTest, WaitsForDataThenDrawsOneBlockPerProvider) {
  Harness h;
  EXPECT_NE(h.find("waitingForData"), nullptr);
  EXPECT_TRUE(labelTexts(h.find("waitingForData")).contains(QStringLiteral("Waiting for data")));
  EXPECT_EQ(h.find("usage"), nullptr);
  ASSERT_NE(h.find<QPushButton>("settings"), nullptr);
  EXPECT_EQ(h.find<QPushButton>("settings")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
  EXPECT_EQ(h.find<QPushButton>("quit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

  h.publish(UsageSnapshot{{usage(Provider::claude, 42, ProviderSetup::claudeCodeSignedOut), usage(Provider::codex, 75)}});
  EXPECT_EQ(h.find("waitingForData"), nullptr);
  auto* section = h.find("usage");
  ASSERT_NE(section, nullptr);
  auto* claude = section->findChild<QWidget*>(QStringLiteral("provider.claude"));
  auto* codex = section->findChild<QWidget*>(QStringLiteral("provider.codex"));
  ASSERT_TRUE(claude && codex);
  // Position in the layout is compared because finding both blocks says nothing about their order
  // on screen.
  EXPECT_LT(section->layout()->indexOf(claude), section->layout()->indexOf(codex));
  EXPECT_TRUE(labelTexts(claude).contains(QStringLiteral("Claude")));
  EXPECT_TRUE(labelTexts(claude).contains(QStringLiteral("42%")));
  EXPECT_TRUE(labelTexts(codex).contains(QStringLiteral("75%")));
  EXPECT_NE(claude->findChild<QWidget*>(QStringLiteral("setupHint")), nullptr);
  auto* links = claude->findChild<QWidget*>(QStringLiteral("setupLinks"));
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(codex->findChild<QWidget*>(QStringLiteral("setupLinks")), nullptr);
  // The links act through what the app handed the popover.
  auto* usagePage = links->findChildren<QLabel*>().back();
  emit usagePage->linkActivated(usagePage->text().section('"', 1, 1));
  EXPECT_EQ(h.opened, QStringList{QStringLiteral("https://claude.ai/settings/usage")});

  // Every agent removed, or none installed from the start: it says so and how to install each,
  // with Claude's install links, instead of waiting for data that never comes.
  h.publish(UsageSnapshot{});
  EXPECT_EQ(h.find("waitingForData"), nullptr);
  EXPECT_EQ(h.find("usage"), nullptr);
  auto* none = h.find("noAgents");
  ASSERT_NE(none, nullptr);
  const QStringList texts = labelTexts(none);
  EXPECT_TRUE(texts.contains(QStringLiteral("Neither Claude Code nor Codex is installed")));
  EXPECT_TRUE(texts.contains(QString::fromStdString(message(ProviderSetup::claudeCodeMissing))));
  EXPECT_TRUE(texts.contains(QString::fromStdString(OverviewPopover::noCodexHint())));
  auto* install = none->findChild<QWidget*>(QStringLiteral("setupLinks"));
  ASSERT_NE(install, nullptr);
  // The install guide is the first of the links, as the usage page above was the last.
  auto* guide = install->findChildren<QLabel*>().front();
  emit guide->linkActivated(guide->text().section('"', 1, 1));
  EXPECT_EQ(h.opened.back(), QStringLiteral("https://code.claude.com/docs/en/setup"));
}

// Only English texts ship, so numbers are English too, whatever the process locale says.
TEST(OverviewPopoverTest, NumbersFollowTheLanguageOfTheTexts) {
  const char* saved = std::getenv("LC_ALL");
  // Copied into a string, as the setenv below may invalidate the pointer in saved.
  const std::string previous = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  {
    // The harness lives in an inner block, so the popover is built, filled and destroyed while the
    // German locale is set. German formatting would put a space before the percent sign, so "42%"
    // tells the two apart.
    Harness h;
    h.publish(UsageSnapshot{{usage(Provider::codex, 42)}});
    EXPECT_TRUE(labelTexts(h.find("usage")).contains(QStringLiteral("42%")));
  }
  if (saved) setenv("LC_ALL", previous.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(OverviewPopoverTest, TheRefreshButtonIsDisabledWhileARefreshRuns) {
  Harness h;
  auto* refresh = h.find<QToolButton>("refresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refresh"));
  EXPECT_TRUE(refresh->isEnabled());
  refresh->click();
  test::processEvents();
  ASSERT_EQ(h.model.refreshes, 1);
  EXPECT_FALSE(refresh->isEnabled());
  const QImage turning = refresh->icon().pixmap(16, 16).toImage();
  // No events are processed before the next check, so the popover has to enable the button
  // directly when the model reports the end.
  h.model.setRefreshing(false);
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_FALSE(turning.isNull());
}

TEST(OverviewPopoverTest, RedrawsTheUsageEveryMinuteOnlyWhileShown) {
  Harness h;
  const auto codex = usage(Provider::codex, 20, std::nullopt, kNow + 90s);
  // Guards the test itself: if both moments gave the same text, the check after the redraw would
  // pass on a label that was never redrawn.
  ASSERT_NE(resetText(codex, kNow), resetText(codex, kNow + OverviewPopover::kUsageRedraw));
  h.publish(UsageSnapshot{{codex}});
  EXPECT_EQ(h.scheduler.pendingCount(), 0u);  // hidden: no redraw timer
  h.popover->show();
  test::processEvents();
  EXPECT_TRUE(labelTexts(h.find("usage")).contains(resetText(codex, kNow)));
  EXPECT_EQ(h.scheduler.nextDelay(), std::chrono::nanoseconds(OverviewPopover::kUsageRedraw));
  // No new snapshot is published here, so the changed text can come only from the timer.
  h.scheduler.advance(OverviewPopover::kUsageRedraw);
  test::processEvents();
  EXPECT_TRUE(labelTexts(h.find("usage")).contains(resetText(codex, kNow + OverviewPopover::kUsageRedraw)));
  h.popover->hide();
  // Hiding has to cancel the timer at once, as no events are processed in between.
  EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace vesk
