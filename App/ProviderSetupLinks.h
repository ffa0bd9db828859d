#pragma once
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/ProviderSetup.h"

class QUrl;

namespace vesk {

class Defaults;
class Notifier;

// Where the setup links of the overview point: the Claude Code documentation site and the
// Claude web app. Both hosts are app settings; a stored value that is not a plain host name
// (letters, digits, '-', '.') is ignored, so a setting can never turn a link into another URL.
struct ClaudeLinks {
  static constexpr const char* kDocsHostKey = "claudeDocsHost";
  static constexpr const char* kWebAppHostKey = "claudeWebAppHost";
  static constexpr const char* kDefaultDocsHost = "code.claude.com";
  static constexpr const char* kDefaultWebAppHost = "claude.ai";

  std::string docsHost = kDefaultDocsHost;
  std::string webAppHost = kDefaultWebAppHost;

  static bool isHostName(std::string_view text);
  static ClaudeLinks from(const Defaults& defaults);

  std::string installGuide() const;  // https://<docs>/docs/en/setup
  std::string signInGuide() const;   // …#authenticate
  std::string claudeUsage() const;   // https://<web app>/settings/usage
};

// One element of the links row under a provider that needs setting up.
struct SetupLink {
  enum class Kind { signIn, signInGuide, installGuide, claudeUsage };
  Kind kind;
  std::string text;
  std::string toolTip;  // empty for none
  std::string url;      // empty for the sign-in button, which starts a terminal instead

  bool operator==(const SetupLink&) const = default;
};

// The links row of a Claude setup: the sign-in button (when the Claude command-line tool is
// installed) or the sign-in guide, or the install guide; then always the web app's usage page.
// Codex's sign-in has none (its hint names the command).
class ProviderSetupLinks : public QWidget {
 public:
  static std::vector<SetupLink> links(ProviderSetup setup, bool claudeCLIFound, const ClaudeLinks& targets);

  struct Actions {
    std::function<void()> signIn;            // starts the Claude sign-in in a terminal
    std::function<void(const QUrl&)> open;   // opens a link in the browser

    // A ClaudeSignInLauncher of this machine, reporting through `notifier`, and the desktop's
    // opener.
    static Actions forThisMachine(std::shared_ptr<Notifier> notifier);
  };
  // Looks for the Claude command-line tool each time it is built.
  ProviderSetupLinks(ProviderSetup setup, const ClaudeLinks& targets, Actions actions, QWidget* parent = nullptr);
};

}  // namespace vesk
