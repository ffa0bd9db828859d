#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Core/Usage/Provider.h"
#include "Platform/Url.h"

// Links into the agents' own apps ("codex:", "claude:") and the app's own "vesk:" links that the
// widgets open. Every id that ends up in a link or comes out of one has passed its id rule.
namespace vesk::SessionLink {

// codex://threads/<thread id>; none when the id fails SessionStore::isValidSessionID.
std::optional<Url> codexURL(std::string_view threadID);
// claude://code/continue?session=<desktop id>; none when the id fails the desktop id rule.
std::optional<Url> claudeURL(std::string_view desktopSessionID);
// codex://threads/new?prompt=… or claude://code/new?q=…; no query at all for an empty prompt.
std::optional<Url> newSessionURL(Provider provider, std::string_view prompt);

// The agent and the prompt of a new-session link that newSessionURL made (an empty prompt when
// it has none); none for any other link.
struct NewSessionRequest {
  Provider provider;
  std::string prompt;
  bool operator==(const NewSessionRequest&) const = default;
};
std::optional<NewSessionRequest> parseAgentNewSession(const Url& url);

struct SessionReference {
  Provider provider;
  std::string sessionID;
  bool operator==(const SessionReference&) const = default;
};

// vesk://session?provider=<claude|codex>&id=<session id>, items in any order, path ignored.
std::optional<SessionReference> parse(const Url& url);
std::optional<SessionReference> parse(std::string_view link);
// vesk://new?provider=<claude|codex>.
std::optional<Provider> parseNewSession(const Url& url);
std::optional<Provider> parseNewSession(std::string_view link);

// The links the widgets put on a session row and on a new-session button.
std::optional<Url> widgetURL(Provider provider, std::string_view sessionID);
Url newSessionWidgetURL(Provider provider);

}  // namespace vesk::SessionLink
