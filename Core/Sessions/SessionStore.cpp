#include "Core/Sessions/SessionStore.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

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

// A record as the hook writes it, read in one pass without building a JSON value: one object of
// strings and numbers. Whatever this reader is not sure of (an escape other than the one-letter
// ones, a repeated or unknown-typed member, null, a nested value, a byte order mark, any text that
// is not JSON) it leaves to the full parser, whose answer is then the answer; so it never accepts
// what the parser refuses, and what it accepts it reads to the same values.
class FlatRecord {
 public:
  explicit FlatRecord(std::string_view text) : text_(text) {}

  std::optional<AgentSession> read() {
    enum Member : unsigned { provider = 1, sessionID = 2, project = 4, title = 8, state = 16, updated = 32, turn = 64 };
    constexpr unsigned kRequired = provider | sessionID | project | state | updated | turn;
    AgentSession session;
    std::string providerText, stateText;
    std::string_view key;
    double updatedAt = 0, turnStartedAt = 0;
    unsigned seen = 0;
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (!take('}')) {
      for (;;) {
        if (!take('"') || !name(key)) return std::nullopt;
        skipSpace();
        if (!take(':')) return std::nullopt;
        skipSpace();
        const auto into = [&](unsigned member, std::string& text) {
          if (seen & member) return false;
          seen |= member;
          return take('"') && string(text);
        };
        const auto numberInto = [&](unsigned member, double& value) {
          if (seen & member) return false;
          seen |= member;
          return number(value);
        };
        bool good;
        if (key == "provider") good = into(provider, providerText);
        else if (key == "sessionID") good = into(sessionID, session.sessionID);
        else if (key == "project") good = into(project, session.project);
        else if (key == "title") good = into(title, session.title.emplace());
        else if (key == "state") good = into(state, stateText);
        else if (key == "updatedAt") good = numberInto(updated, updatedAt);
        else if (key == "turnStartedAt") good = numberInto(turn, turnStartedAt);
        else good = skipValue();
        if (!good) return std::nullopt;
        skipSpace();
        if (take('}')) break;
        if (!take(',')) return std::nullopt;
        skipSpace();
      }
    }
    skipSpace();
    if (at_ != text_.size() || (seen & kRequired) != kRequired) return std::nullopt;
    auto providerValue = providerFromRaw(providerText);
    auto stateValue = sessionStateFromRaw(stateText);
    if (!providerValue || !stateValue) return std::nullopt;
    session.provider = *providerValue;
    session.state = *stateValue;
    session.updatedAt = Dates::fromSecondsSince1970(updatedAt);
    session.turnStartedAt = Dates::fromSecondsSince1970(turnStartedAt);
    return session;
  }

 private:
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  unsigned char byte(std::size_t offset) const {
    return at_ + offset < text_.size() ? static_cast<unsigned char>(text_[at_ + offset]) : 0;
  }

  // A member's name after its opening quote, as it stands in the text: one with an escape is
  // the parser's.
  bool name(std::string_view& out) {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        out = text_.substr(start, at_++ - start);
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
      const std::size_t length = c < 0x80 ? 1 : utf8Length();
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

  // The rest of a string after its opening quote. Non-ASCII must be well-formed UTF-8 (no
  // overlong forms, no surrogates, nothing past U+10FFFF), as the parser requires.
  bool string(std::string& out) {
    out.clear();
    for (;;) {
      const std::size_t start = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      out.append(text_.substr(start, at_ - start));
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
        const auto which = kFrom.find(static_cast<char>(byte(1)));
        if (byte(1) == 0 || which == std::string_view::npos) return false;  // \u and the rest: the parser's
        out.push_back(kTo[which]);
        at_ += 2;
        continue;
      }
      const std::size_t length = utf8Length();
      if (length == 0) return false;
      out.append(text_.substr(at_, length));
      at_ += length;
    }
  }
  std::size_t utf8Length() const {
    const unsigned char lead = byte(0);
    auto within = [&](std::size_t offset, unsigned char low, unsigned char high) {
      return byte(offset) >= low && byte(offset) <= high;
    };
    auto tail = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (!within(i, 0x80, 0xBF)) return false;
      return true;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1, 2) ? 2 : 0;
    if (lead == 0xE0) return within(1, 0xA0, 0xBF) && tail(2, 3) ? 3 : 0;
    if (lead == 0xED) return within(1, 0x80, 0x9F) && tail(2, 3) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return tail(1, 3) ? 3 : 0;
    if (lead == 0xF0) return within(1, 0x90, 0xBF) && tail(2, 4) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return tail(1, 4) ? 4 : 0;
    if (lead == 0xF4) return within(1, 0x80, 0x8F) && tail(2, 4) ? 4 : 0;
    return 0;
  }

  // A JSON number, read as the parser does: its nearest double (a whole number the parser keeps
  // as an integer converts to that same double); none past the double's range.
  bool number(double& value) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    take('-');
    if (take('0')) {
      if (byte(0) >= '0' && byte(0) <= '9') return false;
    } else if (digits() == 0) {
      return false;
    }
    if (take('.') && digits() == 0) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (digits() == 0) return false;
    }
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    return error == std::errc() && end == text_.data() + at_ && std::isfinite(value);
  }

  // A member this record does not use: a string or a number; anything else is the parser's.
  bool skipValue() {
    if (take('"')) {
      std::string ignored;
      return string(ignored);
    }
    double ignored;
    return number(ignored);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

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
  if (auto session = FlatRecord(bytes).read()) return session;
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
