#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Cleanup/CleanupCategory.h"
#include "Core/Cleanup/CleanupInventoryFailure.h"
#include "Core/Cleanup/CleanupOpenFiles.h"
#include "Core/Cleanup/CleanupProcessInventory.h"
#include "Core/Cleanup/MoveLock.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Cleanup/CleanupProcessFiles.h"
#include "Platform/Uuid.h"

// The cleanup engine's checks of what is going on: open files, running build tools and live
// update downloads.
namespace vesk::CleanupActivity {

using Identities = std::unordered_set<CleanupIdentity>;

// Where the open-files check reads from: this user's /proc by default.
struct OpenFilesSources {
  std::uint32_t uid = 0;
  CleanupProcessInventory inventory;
  std::function<CleanupProcessFiles(std::int32_t pid)> processFiles;
  // Executable name (exe, else the command line's first word) of a process.
  std::function<std::optional<std::string>(std::int32_t pid)> executableName;
  std::function<Clock::Instant()> now;  // the continuous clock

  static OpenFilesSources forUser(std::uint32_t uid, long long maximumRegions);
};

struct OpenFilesAttempt {
  std::optional<Identities> identities;  // present on success
  std::vector<CleanupProcessName> hidden;  // with identities: the processes the kernel hides
  CleanupInventoryFailure failure = CleanupInventoryFailure::processList;
  std::optional<CleanupProcessName> process;  // the process concerned, when there is one
  long long regionsRead = 0;
};

// One pass: snapshot, every process's descriptors, working and root folders and executable,
// then every mapped file, with proof that every live process of the user was covered. A process
// whose files the kernel hides from us (not dumpable) is covered as hidden, not read.
OpenFilesAttempt openFileAttempt(const OpenFilesSources& sources, Clock::Instant deadline, long long maximumRegions,
                                 std::stop_token stop);
// The identities of every file the user's readable processes hold open or mapped and the
// processes whose files are hidden, or a refusal when that cannot be proven completely within 5
// seconds (one retry when processes changed). The reason of a refusal is logged and names the
// process concerned, when there is one.
CleanupOpenFiles openFiles(const OpenFilesSources& sources, std::stop_token stop = {});
CleanupOpenFiles openFiles(std::stop_token stop = {});

// lsof's field output (-FDift) as a set of identities, or nothing when it does not parse
// completely. `confirmingEmptyDescriptors` tells whether a process whose descriptors lsof could
// not read really has none.
std::optional<Identities> parseOpenFiles(std::string_view text,
                                         const std::function<bool(std::int32_t pid)>& confirmingEmptyDescriptors);

// Whether activity outside the file system protects an item: update leftovers while the
// updater lists them, build data while a build tool runs.
bool isProtected(const MoveLock& moveLock, CleanupCategory category, const std::filesystem::path& item);
// Build tools among these executable names (a whole process list, or nothing when it could
// not be read completely).
bool buildToolRuns(const std::optional<std::vector<std::string>>& executableNames);

}  // namespace vesk::CleanupActivity
