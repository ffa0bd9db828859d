/*
 * Decides from thread/read replies which Codex threads count as main chats, and keeps that set on
 * disk. A reply is decoded in full before the set is touched, so a malformed one throws without
 * leaving a half-made change. The decoded summary then adds or removes one id, and filtering uses
 * the set to thin a session list. Loading turns a file it cannot use into an empty set, which
 * hides the Codex sessions until replies fill it again.
 */
#include "Core/Sessions/CodexMainChats.h"

#include <nlohmann/json.hpp>

#include "Core/Sessions/SessionStore.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"
#include "Platform/JsonParse.h"

namespace vesk {
namespace {

using nlohmann::json;

// JSON-RPC's code for an invalid request. apply checks the message as well, because the code alone
// does not say which thread was meant.
constexpr int kInvalidRequest = -32600;
constexpr std::string_view kNotLoaded = "thread not loaded: ";
constexpr std::size_t kMaxFileBytes = 4u << 20;

struct ReplyError {
  long long code;
  std::string message;
};

// Both members can be empty, since an object with neither result nor error still decodes; apply
// then returns false.
struct Reply {
  std::optional<CodexThreadSummary> thread;
  std::optional<ReplyError> error;
};

[[noreturn]] void malformed(const char* what) { throw CodexReplyError(std::string("Malformed thread/read reply: ") + what); }

// A member that may be absent or null; present with another value is malformed.
const json* optionalMember(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

const json& requiredMember(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) malformed(key);
  return *found;
}

CodexThreadSummary decodeThread(const json& thread) {
  if (!thread.is_object()) malformed("thread");
  CodexThreadSummary summary;
  const json& id = requiredMember(thread, "id");
  const json& ephemeral = requiredMember(thread, "ephemeral");
  const json& source = requiredMember(thread, "source");  // any value; only some strings count
  if (!id.is_string()) malformed("id");
  if (!ephemeral.is_boolean()) malformed("ephemeral");
  summary.id = id.get<std::string>();
  summary.ephemeral = ephemeral.get<bool>();
  if (const json* parent = optionalMember(thread, "parentThreadId")) {
    if (!parent->is_string()) malformed("parentThreadId");
    summary.parentThreadId = parent->get<std::string>();
  }
  summary.sourceIsInteractive =
      source.is_string() && (source == "cli" || source == "vscode" || source == "appServer");
  return summary;
}

Reply decodeReply(std::string_view bytes) {
  // A parse failure becomes a discarded value, which is not an object, so bad JSON and a wrong
  // top-level type leave by the same throw.
  json document = JsonParse::parse(bytes).value_or(json(json::value_t::discarded));
  if (!document.is_object()) malformed("not a JSON object");
  Reply reply;
  if (const json* result = optionalMember(document, "result")) {
    if (!result->is_object()) malformed("result");
    reply.thread = decodeThread(requiredMember(*result, "thread"));
  }
  if (const json* error = optionalMember(document, "error")) {
    if (!error->is_object()) malformed("error");
    const json& code = requiredMember(*error, "code");
    const json& message = requiredMember(*error, "message");
    if (!code.is_number_integer() || !message.is_string()) malformed("error");
    reply.error = ReplyError{code.get<long long>(), message.get<std::string>()};
  }
  return reply;
}

}  // namespace

bool CodexMainChats::apply(std::string_view bytes, std::string_view sessionID) {
  Reply reply = decodeReply(bytes);
  if (reply.thread && reply.thread->id == sessionID) {
    const CodexThreadSummary& thread = *reply.thread;
    // All four conditions must hold. A thread that fails one is erased rather than skipped, so an
    // id added by an earlier reply does not linger.
    bool mainChat = !thread.parentThreadId && thread.sourceIsInteractive && !thread.ephemeral &&
                    SessionStore::isValidSessionID(thread.id);
    if (mainChat) threadIDs.insert(thread.id);
    else threadIDs.erase(std::string(sessionID));
    return true;
  }
  // A thread the app-server has never seen (or not yet): not a main chat for now.
  if (reply.error && reply.error->code == kInvalidRequest &&
      reply.error->message.size() == kNotLoaded.size() + sessionID.size() &&
      reply.error->message.starts_with(kNotLoaded) && reply.error->message.ends_with(sessionID)) {
    // The message tests amount to equality without building a string: the prefix has 19
    // characters, so for the id "abc" only a message of 22 passes, which leaves no room for other
    // text between the two.
    threadIDs.erase(std::string(sessionID));
    return true;
  }
  return false;
}

std::set<std::string> CodexMainChats::apply(const std::vector<std::string>& replies,
                                            const std::vector<std::string>& sessionIDs) {
  std::set<std::string> handled;
  if (replies.size() != sessionIDs.size()) return handled;
  // Pairs are applied in order, so when an id occurs twice the later handled reply decides its
  // membership, while the returned set holds it once.
  for (size_t i = 0; i < replies.size(); ++i) {
    try {
      if (apply(replies[i], sessionIDs[i])) handled.insert(sessionIDs[i]);
    } catch (const CodexReplyError&) {
      // Left unhandled, so the session is asked about again later.
    }
  }
  return handled;
}

std::vector<AgentSession> CodexMainChats::filtering(std::vector<AgentSession> sessions) const {
  // In place: the listing may hold tens of thousands.
  std::erase_if(sessions, [&](const AgentSession& session) {
    // Sessions of other providers stay. The id is validated here too, since load accepts any
    // string from the file.
    return session.provider == Provider::codex &&
           !(SessionStore::isValidSessionID(session.sessionID) && threadIDs.contains(session.sessionID));
  });
  return sessions;
}

namespace CodexMainChatsStore {

std::optional<std::filesystem::path> url() {
  auto sessions = SessionStore::directory();
  if (!sessions) return std::nullopt;
  return sessions->parent_path() / "CodexMainChats.json";
}

void save(const CodexMainChats& chats) {
  auto path = url();
  if (!path) return;
  Paths::createPrivateDirectory(path->parent_path());
  JsonFile::write(*path, json{{"threadIDs", chats.threadIDs}});
}

CodexMainChats load() {
  auto path = url();
  if (!path) return {};
  auto document = JsonFile::read(*path, kMaxFileBytes);
  if (!document || !document->is_object()) return {};
  auto ids = document->find("threadIDs");
  if (ids == document->end() || !ids->is_array()) return {};
  CodexMainChats chats;
  for (const auto& id : *ids) {
    // One entry that is not a string discards the whole list, including the ids already inserted,
    // so a partial set is not returned.
    if (!id.is_string()) return {};
    chats.threadIDs.insert(id.get<std::string>());
  }
  return chats;
}

}  // namespace CodexMainChatsStore
}  // namespace vesk
