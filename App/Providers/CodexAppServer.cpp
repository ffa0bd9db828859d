/*
 * Sends requests to the Codex command-line tool by starting it as a child and exchanging one JSON
 * message per line. A batch opens with a handshake under id 1 and a notification, then numbers its
 * requests from 2. The collector picks the matching replies out of the child's output and returns
 * them in request order. A single request is a batch of one, whose reply is unwrapped into its
 * result or an error. Every batch has its own child, so no session carries over to the next.
 */
#include "App/Providers/CodexAppServer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "App/Providers/ProbeError.h"
#include "Core/Agents/AgentDetection.h"
#include "Platform/ChildProcess.h"
#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"
#include "Platform/JsonParse.h"

// Declared outside the namespace so that it names the C library's variable.
extern char** environ;

namespace vesk {
namespace {

using namespace std::chrono;

constexpr milliseconds kTerminationGrace{1000};

// Where AgentDetection finds Codex: ~/.local/bin, the system's command folders, then the folders
// of PATH, where npm and nvm installs land.
std::optional<std::filesystem::path> defaultLocate() {
  auto found = AgentDetection::codexExecutable(Paths::home());
  return found ? std::optional<std::filesystem::path>(*found) : std::nullopt;
}

// dump without indentation escapes line breaks inside strings, so a message stays on one line, as
// the exchange requires.
std::string line(const nlohmann::json& message) { return message.dump(); }

// Collects the replies whose ids are 2…count+1 from the child's output lines.
class ReplyCollector {
 public:
  ReplyCollector(std::size_t count, std::size_t maxLineBytes) : count_(count), maxLineBytes_(maxLineBytes) {}

  // Consumes whole lines and leaves an unfinished one in the buffer for the next call, so the
  // caller must pass the same buffer each time and add to its end.
  void take(std::string& buffer, bool endOfFile) {
    std::size_t start = 0;
    // Stop at the line that completes the set: later lines (even a repeated id) are not read.
    while (!complete()) {
      auto newline = buffer.find('\n', start);
      if (newline == std::string::npos) break;
      if (skipping_) {
        // This newline ends a line whose beginning was dropped as too long; its remainder is
        // dropped too, and normal reading resumes after it.
        skipping_ = false;
      } else {
        handle(std::string_view(buffer).substr(start, newline - start));
      }
      start = newline + 1;
    }
    buffer.erase(0, start);
    // The last line may lack its newline when the child exits, and can still be the missing reply.
    if (endOfFile && !complete() && !buffer.empty() && !skipping_) handle(buffer);
    // Only the unfinished rest is measured. With a limit of 10, a rest of 12 bytes is cleared and
    // skipping_ set; if "xyz" and a newline come next, "xyz" is ignored and the following line is
    // handled.
    if (endOfFile || buffer.size() > maxLineBytes_) {
      skipping_ = !endOfFile;
      buffer.clear();
    }
  }

  // Replies are keyed by id, so a repeated id does not count twice.
  bool complete() const { return replies_.size() == count_; }

  std::vector<std::string> ordered() const {
    std::vector<std::string> result;
    // The map iterates by ascending id, so the reply to request k, counted from 0, lands at index
    // k.
    for (const auto& [id, reply] : replies_) result.push_back(reply);
    return result;
  }

 private:
  void handle(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Output that is not JSON becomes a discarded value and is passed over below, as are messages
    // without an integer id, such as notifications.
    auto message = JsonParse::parse(text).value_or(nlohmann::json(nlohmann::json::value_t::discarded));
    if (message.is_discarded() || !message.is_object()) return;
    auto id = message.find("id");
    if (id == message.end() || !(id->is_number_integer() || id->is_number_unsigned())) return;
    auto value = id->get<std::int64_t>();
    // With three requests, ids 2, 3 and 4 are accepted; the handshake's reply, id 1, is ignored.
    if (value < 2 || value > static_cast<std::int64_t>(count_) + 1) return;
    replies_[value] = std::string(text);
  }

  std::size_t count_;
  std::size_t maxLineBytes_;
  std::map<std::int64_t, std::string> replies_;
  bool skipping_ = false;
};

}  // namespace

CodexAppServer::CodexAppServer(milliseconds timeout, Locator locate)
    : timeout_(timeout), locate_(locate ? std::move(locate) : Locator(defaultLocate)) {}

bool CodexAppServer::isAvailable() const { return locate_().has_value(); }

const std::vector<std::string>& CodexAppServer::searchDirectories() {
  static const std::vector<std::string> folders{(Paths::home() / ".local/bin").string(), "/opt/homebrew/bin",
                                                "/usr/local/bin"};
  return folders;
}

std::map<std::string, std::string> CodexAppServer::childEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    // Splits at the first '=', so a value may contain more of them; entries without one are left
    // out.
    if (equals != std::string_view::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  std::vector<std::string> folders = searchDirectories();
  folders.insert(folders.end(), {"/usr/bin", "/bin"});
  // Our own PATH follows, so a codex started through `env node` finds a node installed
  // outside the standard folders (nvm, ~/.npm-global).
  std::string_view inherited = environment.count("PATH") ? environment["PATH"] : std::string_view();
  while (!inherited.empty()) {
    auto colon = inherited.find(':');
    std::string folder(inherited.substr(0, colon));
    inherited = colon == std::string_view::npos ? std::string_view() : inherited.substr(colon + 1);
    // An empty or relative entry would depend on the current directory, so it is left out, and a
    // repeated folder keeps its first place. From "/usr/bin::bin:/opt/x" only "/opt/x" is added,
    // after "/bin".
    if (!folder.empty() && folder.front() == '/' && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  std::string path;
  for (const auto& folder : folders) path += (path.empty() ? "" : ":") + folder;
  // Must come after the loop, because `inherited` is a view into the old value that this replaces.
  environment["PATH"] = path;
  return environment;
}

std::vector<std::string> CodexAppServer::requestBatch(const std::string& method,
                                                      const std::vector<nlohmann::json>& params,
                                                      std::stop_token stop) const {
  // Without requests there is nothing to wait for, so no child is started.
  if (params.empty()) return {};
  auto executable = locate_();
  if (!executable) throw ProbeError(localized("codex CLI not found"));
  std::vector<std::string> lines{
      line({{"id", 1}, {"method", "initialize"}, {"params", {{"clientInfo", {{"name", "vesk"}, {"version", "1.0.0"}}}}}}),
      line({{"method", "initialized"}, {"params", nlohmann::json::object()}})};
  for (std::size_t k = 0; k < params.size(); ++k) {
    // The ids must match the range the collector accepts: params[0] gets id 2, params[1] gets id
    // 3.
    lines.push_back(line({{"id", k + 2}, {"method", method}, {"params", params[k]}}));
  }
  return exchange(*executable, lines, params.size(), timeout_, stop);
}

nlohmann::json CodexAppServer::request(const std::string& method, const nlohmann::json& params,
                                       std::stop_token stop) const {
  auto replies = requestBatch(method, {params}, stop);
  // exchange returns only with a full set, so one reply exists here, and the collector has already
  // checked that it is a JSON object.
  auto reply = JsonParse::parseOrThrow(replies.at(0));
  if (auto error = reply.find("error"); error != reply.end() && !error->is_null()) {
    std::optional<std::int64_t> code;
    // The whole error serves as the message unless it is an object with a message string. A plain
    // string "busy" thus keeps its JSON quotes and has no code.
    std::string message = error->dump();
    if (error->is_object()) {
      if (auto found = error->find("code"); found != error->end() && found->is_number_integer()) code = found->get<std::int64_t>();
      if (auto found = error->find("message"); found != error->end() && found->is_string()) message = found->get<std::string>();
    }
    throw RpcError(message, code);
  }
  auto result = reply.find("result");
  // A reply with neither an error nor a result gives a JSON null.
  return result == reply.end() ? nlohmann::json() : *result;
}

// `count` must equal the number of requests in `lines`, numbered from 2; with a higher one the
// loop would wait for replies that don't come until the child exits or time runs out.
std::vector<std::string> CodexAppServer::exchange(const std::filesystem::path& executable,
                                                  const std::vector<std::string>& lines, std::size_t count,
                                                  milliseconds timeout, std::stop_token stop,
                                                  std::size_t maxLineBytes) {
  ChildProcess::Options options;
  options.environment = childEnvironment();
  options.terminationGrace = kTerminationGrace;
  // The child's destructor closes its input, ends it if it still runs and reaps it, on every
  // path out of here.
  ChildProcess child(executable.string(), {"app-server"}, options);
  std::string payload;
  for (const auto& text : lines) payload += text + '\n';
  child.write(payload);

  const SystemClock clock;
  // Measured on the continuous clock, so setting the system time does not move the deadline. It
  // starts after the write and covers only the wait for replies.
  const auto deadline = clock.continuous() + timeout;
  ReplyCollector collector(count, maxLineBytes);
  std::string buffer;
  while (!collector.complete()) {
    auto left = duration_cast<milliseconds>(deadline - clock.continuous());
    if (left <= milliseconds::zero()) throw ProbeError(localized("codex app-server timed out"));
    // Waits at most a second per read, then checks the deadline again: with 2500 ms and a silent
    // child, the reads wait about 1000, 1000 and 500 ms.
    switch (child.read(buffer, std::min(left, milliseconds(1000)), stop)) {
      case ChildProcess::ReadStatus::cancelled:
        throw ProcessRunner::CancellationError();
      case ChildProcess::ReadStatus::timedOut:
        break;
      case ChildProcess::ReadStatus::data:
        collector.take(buffer, false);
        break;
      case ChildProcess::ReadStatus::endOfFile:
        // The final bytes are taken before judging the exit, since a child that ends right after
        // its last reply has still answered.
        collector.take(buffer, true);
        if (!collector.complete()) throw ProbeError(localized("codex app-server exited without a response"));
        break;
    }
  }
  return collector.ordered();
}

}  // namespace vesk
