#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Cleanup/CleanupMappedRegions.h"
#include "Platform/Cleanup/CleanupProcessFiles.h"
#include "Platform/Cleanup/CleanupProcessState.h"

namespace vesk {

// Reads the processes of one user and what they hold from a /proc tree (the real one, or a
// fixture). A process belongs to the user when its real or effective user is the user; kernel
// threads belong to nobody.
class CleanupProcessReader {
 public:
  explicit CleanupProcessReader(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}

  // The user's process ids in /proc order, or nothing when /proc cannot be listed.
  std::optional<std::vector<std::int32_t>> processIDs(std::uint32_t uid) const;
  // Start time from stat, effective user from status. The first call for a process listed by
  // the last processIDs answers from the files that listing read; every later call reads again.
  CleanupProcessState state(std::int32_t pid) const;
  // Identities of fd/*, cwd, root and exe (each followed to its target, deleted files included);
  // the process's name only when they are unreadable.
  CleanupProcessFiles files(std::int32_t pid) const;
  // maps, one read. Identities are the device and inode maps shows.
  CleanupMappedRegions regions(std::int32_t pid) const;
  // The last component of exe, else the first word of the command line: only to answer
  // "this application runs" more often, never less.
  std::optional<std::string> executableName(std::int32_t pid) const;
  // The executable names of every process on the machine, or nothing when /proc cannot be
  // listed completely. Processes whose name cannot be read are left out.
  std::optional<std::vector<std::string>> allExecutableNames() const;
  // The short name the process gave itself (comm).
  std::string commandName(std::int32_t pid) const;

 private:
  struct Listed {
    std::string stat;
    std::string status;
  };
  std::filesystem::path path(std::int32_t pid, const char* entry) const;
  CleanupProcessState stateFrom(std::int32_t pid, const std::string& stat, const std::string& status) const;

  std::filesystem::path proc_;
  // stat and status of the processes the last listing read, each used once: listing and the
  // snapshot after it need the same two files, and /proc is costly to read.
  mutable std::mutex listedMutex_;
  mutable std::map<std::int32_t, Listed> listed_;
};

}  // namespace vesk
