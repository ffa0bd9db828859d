/*
 * Builds links as Url values and reads them back, with the builders and parsers kept in step. A
 * link from widgetURL passes through parse to the same provider and id, as both apply the same id
 * rule. The overloads that take text parse it into a Url first and then forward. An empty result
 * is an ordinary answer: the link is of another kind, or a needed part is missing or invalid.
 */
#include "Core/Agents/SessionLink.h"

#include "Core/Agents/ClaudeDesktopSessions.h"
#include "Core/Sessions/SessionStore.h"

namespace vesk::SessionLink {
namespace {

constexpr const char* kOwnScheme = "vesk";

std::optional<Provider> providerItem(const Url& url) {
  auto raw = url.firstQueryValue("provider");
  return raw ? providerFromRaw(*raw) : std::nullopt;
}

// The own-scheme link of a host, or none when it is of another scheme or host or has no query.
const Url* ownLink(const Url& url, std::string_view host) {
  // Both kinds of own link carry their provider in the query, so one without a query is turned
  // down here. The pointer refers to the caller's Url and lives no longer than it.
  if (url.scheme != kOwnScheme || url.host != host || !url.queryItems) return nullptr;
  return &url;
}

}  // namespace

std::optional<Url> codexURL(std::string_view threadID) {
  if (!SessionStore::isValidSessionID(threadID)) return std::nullopt;
  return Url{"codex", "threads", "/" + std::string(threadID), std::nullopt};
}

std::optional<Url> claudeURL(std::string_view desktopSessionID) {
  // Desktop ids follow their own rule with the "local_" prefix, so a command-line session id has
  // to go through ClaudeDesktopSessions::desktopID first.
  if (!ClaudeDesktopSessions::isValidDesktopID(desktopSessionID)) return std::nullopt;
  return Url{"claude", "code", "/continue", std::vector<Url::QueryItem>{{"session", std::string(desktopSessionID)}}};
}

std::optional<Url> newSessionURL(Provider provider, std::string_view prompt) {
  Url url = provider == Provider::codex ? Url{"codex", "threads", "/new", std::nullopt}
                                        : Url{"claude", "code", "/new", std::nullopt};
  if (!prompt.empty()) {
    // The item's name differs by agent, and parseAgentNewSession has to look for the same two
    // names.
    url.queryItems = std::vector<Url::QueryItem>{{provider == Provider::codex ? "prompt" : "q", std::string(prompt)}};
  }
  return url;
}

std::optional<NewSessionRequest> parseAgentNewSession(const Url& url) {
  for (Provider provider : {Provider::claude, Provider::codex}) {
    const Url shape = *newSessionURL(provider, "");
    if (url.scheme != shape.scheme || url.host != shape.host || url.path != shape.path) continue;
    const char* item = provider == Provider::codex ? "prompt" : "q";
    return NewSessionRequest{provider, url.firstQueryValue(item).value_or("")};
  }
  return std::nullopt;
}

std::optional<SessionReference> parse(const Url& url) {
  if (!ownLink(url, "session")) return std::nullopt;
  auto provider = providerItem(url);
  auto id = url.firstQueryValue("id");
  // All three checks come before the dereferences below.
  if (!provider || !id || !SessionStore::isValidSessionID(*id)) return std::nullopt;
  return SessionReference{*provider, std::move(*id)};
}

std::optional<SessionReference> parse(std::string_view link) {
  auto url = Url::parse(link);
  return url ? parse(*url) : std::nullopt;
}

std::optional<Provider> parseNewSession(const Url& url) {
  if (!ownLink(url, "new")) return std::nullopt;
  return providerItem(url);
}

std::optional<Provider> parseNewSession(std::string_view link) {
  auto url = Url::parse(link);
  return url ? parseNewSession(*url) : std::nullopt;
}

std::optional<Url> widgetURL(Provider provider, std::string_view sessionID) {
  if (!SessionStore::isValidSessionID(sessionID)) return std::nullopt;
  return Url{kOwnScheme, "session", "",
             std::vector<Url::QueryItem>{{"provider", std::string(rawValue(provider))}, {"id", std::string(sessionID)}}};
}

// No id goes into this link, so unlike widgetURL it cannot fail.
Url newSessionWidgetURL(Provider provider) {
  return Url{kOwnScheme, "new", "", std::vector<Url::QueryItem>{{"provider", std::string(rawValue(provider))}}};
}

}  // namespace vesk::SessionLink
