#include "Core/Sessions/SessionStore.h"

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Core/Sessions/FlatRecord.h"
#include "Platform/AtomicFile.h"
#include "Platform/Folder.h"
#include "Platform/Paths.h"
#include "Platform/JsonParse.h"

namespace vesk::SessionStore {
namespace fs = std::filesystem;

namespace {

// A session file is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
// AtomicFile's temporaries (".<record>.XXXXXX") live for milliseconds; one this old was left by a
// writer that was killed between write and rename.
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);

std::string recordName(Provider provider, std::string_view sessionID) {
  return std::string(rawValue(provider)) + "-" + std::string(sessionID) + ".json";
}

// The Sessions folder held by its descriptor; none when it is missing, a link or not a folder
// (every listing, read and deletion then does nothing rather than follow it).
std::optional<Folder> openFolder() {
  auto path = directory();
  if (!path) return std::nullopt;
  auto container = Folder::open(path->parent_path());
  if (!container) return std::nullopt;
  auto folder = container->subfolder(path->filename().string());
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

std::optional<AgentSession> loadRecord(const Folder& folder, const std::string& name) {
  auto file = folder.openFile(name, RegularFile::Links::refuse);
  if (!file) return std::nullopt;
  auto bytes = file->readAll(kMaxRecordBytes);
  return bytes ? decode(*bytes) : std::nullopt;
}

bool isTemporaryName(std::string_view name) {
  // "." + record name + "." + six characters from mkostemp
  return name.size() > 8 && name.front() == '.' && name[name.size() - 7] == '.' &&
         name.substr(0, name.size() - 7).ends_with(".json");
}

// Every "*.json" entry, hidden ones included; AtomicFile's temporaries end in their random
// suffix, so they are never taken for records.
bool isRecordName(std::string_view name) { return name.ends_with(".json"); }

// A file the hook named for another agent is not read when one agent's records are asked for;
// a record under any other name is read and its contents decide.
bool namesOtherProvider(std::string_view name, Provider provider) {
  for (Provider other : {Provider::claude, Provider::codex}) {
    if (other == provider) continue;
    const std::string_view prefix = rawValue(other);
    if (name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] == '-') return true;
  }
  return false;
}

// Shortens the folder name until the record fits the read limit: the one member that comes
// from outside without a bound of its own.
std::string encodeWithinLimit(AgentSession session) {
  std::string bytes = encode(session);
  while (bytes.size() > kMaxRecordBytes && !session.project.empty()) {
    std::size_t cut = session.project.size() / 2;
    while (cut > 0 && (static_cast<unsigned char>(session.project[cut]) & 0xC0) == 0x80) --cut;
    session.project.resize(cut);
    bytes = encode(session);
  }
  if (bytes.size() > kMaxRecordBytes) {
    throw std::system_error(EFBIG, std::generic_category(), "session record too large");
  }
  return bytes;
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
  if (auto session = FlatRecord::read(bytes)) return session;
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
  auto folder = openFolder();
  if (!folder) return sessions;
  for (const auto& name : folder->names()) {
    if (!isRecordName(name) || (provider && namesOtherProvider(name, *provider))) continue;
    auto session = loadRecord(*folder, name);
    if (session && (!provider || session->provider == *provider)) sessions.push_back(std::move(*session));
  }
  return sessions;
}

std::vector<Record> loadRecords() {
  std::vector<Record> records;
  auto folder = openFolder();
  if (!folder) return records;
  auto names = folder->names();
  records.reserve(names.size());
  for (auto& name : names) {
    if (!isRecordName(name)) continue;
    if (auto session = loadRecord(*folder, name)) records.push_back({std::move(name), std::move(*session)});
  }
  return records;
}

std::optional<AgentSession> load(Provider provider, std::string_view sessionID) {
  if (!isValidSessionID(sessionID)) return std::nullopt;
  auto folder = openFolder();
  if (!folder) return std::nullopt;
  return loadRecord(*folder, recordName(provider, sessionID));
}

void apply(const SessionTransition& transition, Provider provider, std::string_view sessionID) {
  if (!isValidSessionID(sessionID) || transition.kind == SessionTransition::Kind::ignore) return;
  auto path = directory();
  if (!path) return;
  const std::string name = recordName(provider, sessionID);
  if (transition.kind == SessionTransition::Kind::remove) {
    if (auto folder = openFolder()) folder->remove(name);
    return;
  }
  const std::string bytes = encodeWithinLimit(*transition.session);
  // Refuses a Sessions folder that is a link.
  Paths::createPrivateDirectory(*path, 0700);
  AtomicFile::write(*path / name, bytes, 0600, /*durable=*/false);
}

void removeDone(Provider provider) {
  for (const auto& session : loadAll(provider)) {
    if (session.state == AgentSession::State::done)
      apply(SessionTransition::remove(), session.provider, session.sessionID);
  }
}

void prune(Dates::Date now, const std::vector<Record>* listed) {
  auto folder = openFolder();
  if (!folder) return;
  // Read again just before the deletion: the hook may have brought the session back to life.
  auto removeIfOld = [&](const std::string& name) {
    auto session = loadRecord(*folder, name);
    if (session && !isRecent(*session, now)) folder->remove(name);
  };
  const auto staleBefore = std::chrono::system_clock::to_time_t(now - kStaleTemporaryAge);
  for (const auto& name : folder->names()) {
    if (isTemporaryName(name)) {
      const auto status = folder->entryStatus(name);
      if (status && S_ISREG(status->st_mode) && status->st_mtim.tv_sec < staleBefore) folder->remove(name);
    } else if (!listed && isRecordName(name)) {
      removeIfOld(name);
    }
  }
  if (!listed) return;
  for (const auto& record : *listed) {
    if (!isRecent(record.session, now) && isRecordName(record.name)) removeIfOld(record.name);
  }
}

}  // namespace vesk::SessionStore
