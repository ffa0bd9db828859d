#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Core/Usage/ProviderReading.h"
#include "Core/Usage/ProviderSetup.h"
#include "Platform/Clock.h"
#include "Platform/Dates.h"

namespace vesk {

class Defaults;

// Asks Claude Code itself for the account's limits by running its /usage command once. Runs at
// most once at a time, at most every 120 s (every 5 s while signed out), and never again in
// this process once Claude Code answers that /usage is not a local command.
class ClaudeUsageProbe {
 public:
  using Executable = std::function<std::optional<std::string>()>;
  static constexpr std::chrono::milliseconds kTimeLimit{15'000};

  // No executable: the Claude command-line tool found in the home folder.
  ClaudeUsageProbe(Executable executable, std::chrono::milliseconds timeLimit, std::shared_ptr<const Clock> clock);

  // The "claudeUsageCommand" setting; true when absent or not a boolean.
  static bool isEnabled(const Defaults& defaults);

  // A fresh reading, or none when the probe did not run (running, retired, or too soon after
  // the last run). Blocks the calling thread while `claude` runs. Throws SetupRequired
  // (missing, signed out), ProbeError (time limit, unreadable answer, retired), a launch error,
  // or ProcessRunner::CancellationError when `stop` is triggered.
  std::optional<ProviderReading> reading(Dates::Date now, std::stop_token stop = {});

  // What the last attempt found.
  std::optional<ProviderSetup> setup() const;

  // The child's whole environment: HOME, LANG, PATH and, when set here, USER, LOGNAME, TMPDIR.
  static std::map<std::string, std::string> environment();
  // The minimum time between two runs for a setup state.
  static std::chrono::seconds minimumInterval(std::optional<ProviderSetup> setup);

 private:
  ProviderReading finish(const std::string& output, int status);

  Executable executable_;
  std::chrono::milliseconds timeLimit_;
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex lock_;
  std::optional<Dates::Date> lastRun_;
  bool isRunning_ = false;
  bool isRetired_ = false;
  std::optional<ProviderSetup> setup_;
};

}  // namespace vesk
