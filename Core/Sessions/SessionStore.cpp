#include "Core/Sessions/SessionStore.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "Platform/JsonParse.h"

namespace vesk::SessionStore {
namespace fs = std::filesystem;

namespace {

// A session file is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

fs::path recordPath(const fs::path& folder, Provider provider, std::string_view sessionID) {
  return folder / (std::string(rawValue(provider)) + "-" + std::string(sessionID) + ".json");
}

}  // namespace

std::optional<fs::path> directory() {
  try {
    return Paths::sharedContainer() / "Sessions";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isValidSessionID(std::string_view sessionID) {
  if (sessionID.empty() || sessionID.size() > 128 || sessionID == "." || sessionID == "..") return false;
  for (char c : sessionID) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

std::string encode(const AgentSession& session) {
  return nlohmann::json(session).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<AgentSession> decode(std::string_view bytes) {
  auto json = JsonParse::parse(bytes);
  if (!json) return std::nullopt;
  try {
    return json->get<AgentSession>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool isRecent(const AgentSession& session, Dates::Date now) {
  const double age = std::chrono::duration<double>(now - session.updatedAt).count();
  return age < (session.isActive() ? kActiveLifetimeSeconds : kDoneLifetimeSeconds);
}

std::vector<AgentSession> loadAll(std::optional<Provider> provider) {
  std::vector<AgentSession> sessions;
  auto folder = directory();
  if (!folder) return sessions;
  std::error_code error;
  fs::directory_iterator entries(*folder, error);
  if (error) return sessions;
  for (const auto& entry : entries) {
    if (entry.path().extension() != ".json") continue;
    auto bytes = AtomicFile::read(entry.path(), kMaxRecordBytes);
    if (!bytes) continue;
    auto session = decode(*bytes);
    if (session && (!provider || session->provider == *provider)) sessions.push_back(std::move(*session));
  }
  return sessions;
}

std::optional<AgentSession> load(Provider provider, std::string_view sessionID) {
  if (!isValidSessionID(sessionID)) return std::nullopt;
  auto folder = directory();
  if (!folder) return std::nullopt;
  auto bytes = AtomicFile::read(recordPath(*folder, provider, sessionID), kMaxRecordBytes);
  return bytes ? decode(*bytes) : std::nullopt;
}

void apply(const SessionTransition& transition, Provider provider, std::string_view sessionID) {
  if (!isValidSessionID(sessionID) || transition.kind == SessionTransition::Kind::ignore) return;
  auto folder = directory();
  if (!folder) return;
  const fs::path file = recordPath(*folder, provider, sessionID);
  if (transition.kind == SessionTransition::Kind::remove) {
    ::unlink(file.c_str());
    return;
  }
  Paths::createPrivateDirectory(*folder, 0700);
  AtomicFile::write(file, encode(*transition.session), 0600, /*durable=*/false);
}

void prune(Dates::Date now) {
  for (const auto& session : loadAll()) {
    if (!isRecent(session, now)) apply(SessionTransition::remove(), session.provider, session.sessionID);
  }
}

}  // namespace vesk::SessionStore
