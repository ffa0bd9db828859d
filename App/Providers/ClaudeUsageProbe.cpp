/*
 * Runs the Claude command-line tool to learn the account's limits and completes the reading with
 * the plan from the tool's configuration file. A call first passes a gate under the lock, which
 * turns it away while another run is going, after retirement or too soon after the last run. The
 * child then runs without the lock, which is taken again to record the outcome. The recorded setup
 * state sets the wait before the next run.
 */
#include "App/Providers/ClaudeUsageProbe.h"

#include <cstdlib>

#include "App/Providers/ProbeError.h"
#include "Core/Agents/AgentDetection.h"
#include "Core/Usage/ClaudeReadingMerge.h"
#include "Core/Usage/ClaudeStatusLine.h"
#include "Core/Usage/ClaudeUsageCommand.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StringTable.h"

namespace vesk {
namespace {

const Log& log() {
  static const Log instance("claude");
  return instance;
}

// ~/.claude.json also holds Claude Code's project history, so it may be large.
constexpr std::size_t kMaxConfigurationBytes = 64u << 20;

}  // namespace

// The lookup is called for each attempt that passes the gate, not here, so a tool installed later
// is found without a new probe.
ClaudeUsageProbe::ClaudeUsageProbe(Executable executable, std::chrono::milliseconds timeLimit,
                                   std::shared_ptr<const Clock> clock)
    : executable_(executable ? std::move(executable)
                             : Executable([] { return AgentDetection::claudeCLIExecutable(Paths::home()); })),
      timeLimit_(timeLimit),
      clock_(std::move(clock)) {}

bool ClaudeUsageProbe::isEnabled(const Defaults& defaults) {
  return defaults.boolValue("claudeUsageCommand").value_or(true);
}

std::chrono::seconds ClaudeUsageProbe::minimumInterval(std::optional<ProviderSetup> setup) {
  return setup == ProviderSetup::claudeCodeSignedOut ? std::chrono::seconds(5) : std::chrono::seconds(120);
}

// Takes the non-recursive lock, so code that already holds it, such as finish, must use setup_
// directly.
std::optional<ProviderSetup> ClaudeUsageProbe::setup() const {
  std::lock_guard guard(lock_);
  return setup_;
}

std::map<std::string, std::string> ClaudeUsageProbe::environment() {
  // The same home folder in which finish reads .claude.json, so the child and the plan lookup
  // agree on it.
  std::string home = Paths::home().string();
  std::map<std::string, std::string> variables{
      {"HOME", home},
      {"LANG", "en_US.UTF-8"},
      {"PATH", home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"}};
  for (const char* name : {"USER", "LOGNAME", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) variables.emplace(name, value);
  }
  return variables;
}

std::optional<ProviderReading> ClaudeUsageProbe::reading(Dates::Date now, std::stop_token stop) {
  std::string executable;
  {
    std::lock_guard guard(lock_);
    if (isRunning_ || isRetired_) return std::nullopt;
    // The wait follows from the previous outcome: 20 s after a run this returns none, unless that
    // run found the user signed out, where 5 s are enough. A `now` before the last run is also
    // turned away.
    if (lastRun_ && now - *lastRun_ < minimumInterval(setup_)) return std::nullopt;
    auto found = executable_();
    if (!found) {
      // Thrown before lastRun_ is set, so a missing tool starts no waiting time of its own.
      setup_ = ProviderSetup::claudeCodeMissing;
      throw SetupRequired(ProviderSetup::claudeCodeMissing);
    }
    executable = *found;
    // Set under the same lock as the check above, so two threads cannot both start a child. The
    // flag replaces the lock during the run, which keeps setup() from blocking until the child
    // ends.
    isRunning_ = true;
    // Counted from the start of the run, so failed and cancelled runs use up the interval too.
    lastRun_ = now;
  }

  ProcessRunner::Output output;
  try {
    ProcessRunner::Options options;
    options.environment = environment();
    options.currentDirectory = std::filesystem::temp_directory_path();
    options.timeLimit = timeLimit_;  // real time, whatever clock dates the readings
    try {
      output = ProcessRunner::run(executable, ClaudeUsageCommand::arguments(), options, stop);
    } catch (const ProcessRunner::TimeoutError&) {
      throw ProbeError(localized("Claude Code didn't answer in time."));
    }
  } catch (...) {
    // Whatever the run threw, the flag must be cleared, or every later call would be turned away
    // as still running.
    std::lock_guard guard(lock_);
    isRunning_ = false;
    throw;
  }

  std::lock_guard guard(lock_);
  // Cleared before finish, which may throw.
  isRunning_ = false;
  return finish(output.data, output.status);
}

// Must be called with the lock held, since it writes setup_ and isRetired_. The output alone
// decides the outcome; the exit status only goes to the log.
ProviderReading ClaudeUsageProbe::finish(const std::string& output, int status) {
  ClaudeLimits limits;
  try {
    limits = ClaudeUsageCommand::limits(output, clock_->now());
  } catch (const ClaudeUsageCommand::FailureError& error) {
    switch (error.failure) {
      case ClaudeUsageCommand::Failure::unreadable:
        log().error("Unreadable /usage answer from Claude Code, exit status " + std::to_string(status));
        throw ProbeError(localized("Claude Code's usage answer was unreadable."));
      case ClaudeUsageCommand::Failure::notALocalCommand:
        // Nothing clears this flag, so this probe returns none from now on.
        isRetired_ = true;
        log().error("Claude Code no longer runs /usage locally; stopped asking it until Vesk restarts");
        throw ProbeError(localized("This Claude Code version doesn't report usage to Vesk."));
      case ClaudeUsageCommand::Failure::noLimits:
        setup_ = ProviderSetup::claudeCodeSignedOut;
        throw SetupRequired(ProviderSetup::claudeCodeSignedOut);
    }
  }
  // Only a readable answer with limits clears the state; an unreadable one leaves the earlier
  // setup, and with it the interval, in place.
  setup_.reset();
  auto reading = ClaudeStatusLine::reading(limits, clock_->now());
  // The plan is optional: if the file or the plan in it can't be read, the limits are returned
  // without it.
  if (auto bytes = AtomicFile::read(Paths::home() / ".claude.json", kMaxConfigurationBytes)) {
    if (auto plan = ClaudeAccountPlan::plan(*bytes)) {
      reading.plan = plan->name;
      reading.planMultiplier = plan->multiplier;
    }
  }
  return reading;
}

}  // namespace vesk
