/*
 * Handles one status-line refresh, from Claude Code's JSON to the printed line. The run function
 * reads the input, lets parse extract the model and limits, stores the limits and posts a
 * notification if their windows changed. Then a previously configured command gets the same bytes
 * and writes to our output, or, without one, summary supplies the line. Storing comes first, so a
 * slow or failing previous command cannot hold back the reading.
 */
#include "Hook/StatusLineMode.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Core/Sessions/StatusLineChain.h"
#include "Hook/ClaudeLimitsWriter.h"
#include "Hook/StandardInput.h"
#include "Platform/ChildProcessSpawn.h"
#include "Platform/Log.h"
#include "Platform/JsonParse.h"

namespace vesk {

namespace ClaudeStatusLine {
namespace {

using json = nlohmann::json;

// A window exists only if its entry is an object with a numeric used_percentage. A missing or
// mistyped reset time merely leaves resetsAt empty.
std::optional<ClaudeLimits::Window> window(const json& limits, const std::string& key) {
  const auto entry = limits.find(key);
  if (entry == limits.end() || !entry->is_object()) return std::nullopt;
  const auto used = entry->find("used_percentage");
  if (used == entry->end() || !used->is_number()) return std::nullopt;
  ClaudeLimits::Window result;
  result.usedPercent = std::clamp(used->get<double>(), 0.0, 100.0);
  const auto resets = entry->find("resets_at");
  if (resets != entry->end() && resets->is_number()) result.resetsAt = Dates::fromSecondsSince1970(resets->get<double>());
  return result;
}

// Restricts model names to ASCII letters, digits and underscores, and refuses an empty suffix.
bool isModelSuffix(std::string_view suffix) {
  return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string percent(const ClaudeLimits::Window& window) {
  // Rounds half away from zero, so 12.5 shows as "13%".
  return std::to_string(static_cast<long long>(std::round(window.usedPercent))) + "%";
}

}  // namespace

Input parse(std::string_view bytes, Dates::Date now) {
  // Text that does not parse becomes a discarded value, which is not an object, so the check below
  // returns an empty input.
  const json root = JsonParse::parse(bytes).value_or(json(json::value_t::discarded));
  Input input;
  if (!root.is_object()) return input;
  if (const auto model = root.find("model"); model != root.end() && model->is_object()) {
    const auto name = model->find("display_name");
    if (name != model->end() && name->is_string()) input.model = name->get<std::string>();
  }
  const auto rateLimits = root.find("rate_limits");
  if (rateLimits == root.end() || !rateLimits->is_object()) return input;

  ClaudeLimits limits;
  limits.fiveHour = window(*rateLimits, "five_hour");
  limits.sevenDay = window(*rateLimits, "seven_day");
  std::map<std::string, ClaudeLimits::Window> models;
  constexpr std::string_view kPrefix = "seven_day_";
  for (const auto& [key, value] : rateLimits->items()) {
    // The key "seven_day_opus" yields the suffix "opus". Plain "seven_day" is shorter than the
    // prefix and is skipped here, having been read above as the overall window.
    if (key.size() <= kPrefix.size() || key.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const std::string suffix = key.substr(kPrefix.size());
    if (!isModelSuffix(suffix)) continue;
    if (auto modelWindow = window(*rateLimits, key)) models.emplace(suffix, *modelWindow);
  }
  // Without a single usable window, limits stays unset, so run does not replace a stored reading
  // with an empty one.
  if (!limits.fiveHour && !limits.sevenDay && models.empty()) return input;
  if (!models.empty()) limits.models = std::move(models);
  limits.capturedAt = now;
  input.limits = std::move(limits);
  return input;
}

std::string summary(const Input& input) {
  std::vector<std::string> parts;
  if (input.model) parts.push_back(*input.model);
  if (input.limits && input.limits->fiveHour) parts.push_back("5h " + percent(*input.limits->fiveHour));
  if (input.limits && input.limits->sevenDay) parts.push_back("7d " + percent(*input.limits->sevenDay));
  std::string text;
  // The separator goes before each part but the first, so absent parts leave no stray dots.
  for (std::size_t index = 0; index < parts.size(); ++index) {
    if (index > 0) text += " \xC2\xB7 ";
    text += parts[index];
  }
  return text;
}

}  // namespace ClaudeStatusLine

namespace StatusLineMode {
namespace {

[[noreturn]] void fail(int code, const char* what) { throw std::system_error(code, std::generic_category(), what); }

// One write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted write is repeated; other errors throw.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail(errno, "cannot write to the previous status line");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void runPrevious(const std::string& command, std::string_view input, int output) {
  auto pipe = ChildProcessSpawn::Pipe::make();
  ChildProcessSpawn::Request request{"/bin/sh", {"-c", command}, std::nullopt, std::nullopt};
  request.standardInput = pipe.read.get();
  request.standardOutput = output;
  request.standardError = STDERR_FILENO;
  // Claude Code ends the status line by its process group; the user's command belongs in it.
  request.ownProcessGroup = false;
  pid_t child = -1;
  try {
    child = ChildProcessSpawn::spawn(request);
  } catch (const std::exception& error) {
    throw std::system_error(EIO, std::generic_category(), std::string("cannot start the previous status line: ") + error.what());
  }
  // Our copy of the read end must go before writing. While it is open, a command that exits
  // without reading would not cause EPIPE, and a large input could block us forever on a full
  // pipe.
  pipe.read.reset();
  int writeError = 0;
  try {
    writeAll(pipe.write.get(), input);
  } catch (const std::system_error& error) {
    // The error is kept for later rather than thrown on, because the child still has to be waited
    // for.
    writeError = error.code().value();
  }
  // Closing the write end gives the command its end of input; one that reads to the end would
  // otherwise never finish, and the wait below would hang.
  pipe.write.reset();
  int status = 0;
  // Repeats the wait when a signal interrupts it. The command's exit status is not examined, so a
  // non-zero exit is not reported as an error.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (writeError != 0) fail(writeError, "cannot write to the previous status line");
}

void run(const HookTool::Context& context) {
  const StandardInput input = StandardInput::read(context.input, HookTool::kMaxInputBytes);
  // A cut input is not valid JSON anyway; parsing it would only cost time.
  const auto parsed = input.oversized ? ClaudeStatusLine::Input{} : ClaudeStatusLine::parse(input.bytes, context.now());
  // The order matters: store returns true only after a successful write with changed windows, so
  // the notification is not sent for a mere refresh of the capture time.
  if (parsed.limits && ClaudeLimitsStore::store(*parsed.limits) && context.post) {
    context.post(ClaudeLimitsStore::kChangedNotification);
  }
  if (auto previous = StatusLineChain::previousCommand()) {
    try {
      runPrevious(*previous, input.bytes, context.output);
    } catch (const std::exception& error) {
      Log("hook").error(std::string("Previous status line failed: ") + error.what());
    }
    // Returns even after a failure, so our summary is not added to whatever the command may
    // already have printed.
    return;
  }
  try {
    writeAll(context.output, ClaudeStatusLine::summary(parsed) + "\n");
  } catch (const std::exception&) {
    // Claude Code stopped listening; there is no one left to tell.
  }
}

}  // namespace StatusLineMode
}  // namespace vesk
