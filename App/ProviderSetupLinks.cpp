/*
 * Turns a setup state into a row of clickable links under a provider. Addresses are built from two
 * host names, read from the settings or taken from the defaults. A static function without widgets
 * picks the links from the setup state and one flag. The constructor works out that flag on this
 * machine, makes a label of each link and connects it to the sign-in or the open action it was
 * given.
 */
#include "App/ProviderSetupLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>

#include "App/Agents/ClaudeSignInLauncher.h"
#include "PlatformUI/DesktopTerminalLauncher.h"
#include "Core/Agents/AgentDetection.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/StringTable.h"
#include "Platform/Url.h"
#include "PlatformUI/Workspace.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {
namespace {

// A missing value and one that fails the check both give the fallback; a bad value is dropped
// whole, not trimmed or repaired.
std::string storedHost(const Defaults& defaults, const char* key, const char* fallback) {
  auto value = defaults.stringValue(key);
  return value && ClaudeLinks::isHostName(*value) ? *value : fallback;
}

// The links are the providers' own web pages, which the desktop's opener hands to the browser.
void openInBrowser(const QUrl& url) {
  // The result only tells whether xdg-open started, so a browser that fails later is not logged
  // here.
  if (!Workspace::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)})) {
    Log("app").error("Opening a setup link failed: xdg-open could not be started");
  }
}

// A link-styled label; the texts are our own and the URLs come from validated hosts, yet both
// are escaped so the label's markup stays ours.
QLabel* linkLabel(const SetupLink& link, QWidget* parent) {
  // A link needs some href to be activated at all, so the sign-in link, which has no URL, gets
  // "#"; its handler ignores the value.
  const QString target = link.url.empty() ? QStringLiteral("#") : QString::fromStdString(link.url);
  // Both values go into one arg call, which substitutes in a single pass, so a "%20" inside a URL
  // is not taken for a placeholder.
  auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(target.toHtmlEscaped(), QString::fromStdString(link.text).toHtmlEscaped()),
                           parent);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // With true, the label would open URLs itself and not emit linkActivated, on which the handlers
  // depend.
  label->setOpenExternalLinks(false);
  label->setFont(UsageFonts::caption());
  label->setAccessibleName(QString::fromStdString(link.text));
  label->setToolTip(QString::fromStdString(link.toolTip.empty() ? link.url : link.toolTip).toHtmlEscaped());
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

bool ClaudeLinks::isHostName(std::string_view text) { return Url::isHostName(text); }

ClaudeLinks ClaudeLinks::from(const Defaults& defaults) {
  // Each host is checked on its own, so a rejected one does not discard the other.
  return {storedHost(defaults, kDocsHostKey, kDefaultDocsHost), storedHost(defaults, kWebAppHostKey, kDefaultWebAppHost)};
}

std::string ClaudeLinks::installGuide() const { return "https://" + docsHost + "/docs/en/setup"; }
std::string ClaudeLinks::signInGuide() const { return installGuide() + "#authenticate"; }
std::string ClaudeLinks::claudeUsage() const { return "https://" + webAppHost + "/settings/usage"; }

// The result is empty for codexSignedOut and two links otherwise. For claudeCodeSignedOut that is
// signIn and claudeUsage when claudeCLIFound is true, else signInGuide and claudeUsage;
// claudeCodeMissing ignores the flag.
std::vector<SetupLink> ProviderSetupLinks::links(ProviderSetup setup, bool claudeCLIFound, const ClaudeLinks& targets) {
  std::vector<SetupLink> row;
  if (setup == ProviderSetup::codexSignedOut) return row;  // Claude's links are no help for Codex
  if (setup == ProviderSetup::claudeCodeMissing) {
    row.push_back({SetupLink::Kind::installGuide, localized("How to install"), "", targets.installGuide()});
  } else if (claudeCLIFound) {
    row.push_back({SetupLink::Kind::signIn, localized("Sign in in Terminal"), localized("Runs claude auth login"), ""});
  } else {
    row.push_back({SetupLink::Kind::signInGuide, localized("How to sign in"), "", targets.signInGuide()});
  }
  row.push_back({SetupLink::Kind::claudeUsage, localized("Usage on ") + targets.webAppHost, "", targets.claudeUsage()});
  return row;
}

ProviderSetupLinks::Actions ProviderSetupLinks::Actions::forThisMachine(std::shared_ptr<Notifier> notifier) {
  Actions actions;
  // Copies of the action share one launcher through the pointer and keep it alive.
  actions.signIn = [launcher = std::make_shared<ClaudeSignInLauncher>(
                        ClaudeSignInLauncher::forThisMachine(std::move(notifier)))] {
    launcher->open();
  };
  actions.open = openInBrowser;
  return actions;
}

ProviderSetupLinks::ProviderSetupLinks(ProviderSetup setup, const ClaudeLinks& targets, Actions actions, QWidget* parent)
    : QWidget(parent) {
  // The sign-in button needs a terminal to run in as much as the tool itself.
  const bool claudeCLIFound = AgentDetection::claudeCLIExecutable(Paths::home()).has_value() &&
                              DesktopTerminalLauncher(DesktopTerminalLauncher::forThisMachine()).isAvailable();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  for (const auto& link : links(setup, claudeCLIFound, targets)) {
    auto* label = linkLabel(link, this);
    if (link.kind == SetupLink::Kind::signIn) {
      label->setObjectName(QStringLiteral("signIn"));
      // The activated href is dropped here. The action is copied into the handler because the
      // constructor's argument is gone by the time of a click; it must not be empty, since calling
      // an empty function throws.
      connect(label, &QLabel::linkActivated, this, [signIn = actions.signIn] { signIn(); });
    } else {
      connect(label, &QLabel::linkActivated, this, [open = actions.open](const QString& url) { open(QUrl(url)); });
    }
    row->addWidget(label);
  }
  row->addStretch(1);
}

}  // namespace vesk
