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
#include "Platform/UniqueFd.h"

namespace vesk {

// Reads the processes of one user and what they hold from a /proc tree (the real one, or a
// fixture). A process belongs to the user when its effective user is the user: a set-user-id
// program the user started (sudo, the document portal's fusermount3) is its owner's, like
// root's own processes, and is neither read nor waited for. Kernel threads belong to nobody.
class CleanupProcessReader {
 public:
  explicit CleanupProcessReader(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}
  ~CleanupProcessReader();
  CleanupProcessReader(const CleanupProcessReader&) = delete;
  CleanupProcessReader& operator=(const CleanupProcessReader&) = delete;

  // The user's process ids in /proc order, or nothing when /proc cannot be listed.
  std::optional<std::vector<std::int32_t>> processIDs(std::uint32_t uid) const;
  // Start time from stat, effective user from status. The first call for a process listed by
  // the last processIDs answers from what that listing read; every later call asks again.
  // On the real /proc, where the kernel gives process handles (pidfd) with their users, the
  // users come from the handle and stat is read once per process: a handle's inode number is
  // never reused while the machine runs, so the same number is the same process, whose start
  // time and kernel-thread flag cannot change. The handles of the user's processes are kept from
  // one listing to the next (a few hundred at most), so later listings ask them alone.
  CleanupProcessState state(std::int32_t pid) const;
  // Identities of fd/*, cwd, root and exe (each followed to its target, deleted files included),
  // of the descriptors, cwd and root of every thread that has its own (unshare(CLONE_FILES) or
  // CLONE_FS; the kernel compares each thread with its process, where it can, so a shared table
  // is read once), and of the files its io_uring instances hold registered; the process's name
  // only when any of them cannot be read.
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
  // What stat tells of a process that cannot change while it lives.
  struct Started {
    std::uint64_t handle = 0;  // inode number of its pidfd
    std::uint64_t seconds = 0;
    std::uint64_t microseconds = 0;
    bool kernelThread = false;
  };
  // A process asked through a handle: `unknown` when handles cannot answer for it (the text
  // files answer instead), `other` when its effective user is not `uid`.
  struct Probe {
    enum class Kind { active, gone, other, unreadable, unknown };
    Kind kind = Kind::unknown;
    std::uint32_t effective = 0;
    Started started;
  };
  // A handle kept from an earlier listing, open while the reader lives.
  struct Kept {
    UniqueFd handle;
    Started started;
  };
  bool procIsOurs() const;
  bool handlesWork() const;
  int readThreads(std::int32_t pid, std::vector<CleanupIdentity>& identities,
                  std::vector<std::filesystem::path>& rings) const;
  bool readRing(std::int32_t pid, const std::filesystem::path& fdinfo, std::vector<CleanupIdentity>& identities) const;
  std::optional<Probe> keptProbe(std::int32_t pid, std::optional<std::uint32_t> uid) const;
  Probe probe(std::int32_t pid, std::optional<std::uint32_t> uid) const;
  std::filesystem::path path(std::int32_t pid, const char* entry) const;
  CleanupProcessState stateFrom(std::int32_t pid, const std::string& stat, const std::string& status) const;
  CleanupProcessState textState(std::int32_t pid) const;

  std::filesystem::path proc_;
  // The state of each process the last listing read, each used once: listing and the snapshot
  // after it need the same answer, and /proc is costly to read.
  mutable std::mutex listedMutex_;
  mutable std::map<std::int32_t, CleanupProcessState> listed_;
  // What stat told of the processes of the last listing, by process id.
  mutable std::map<std::int32_t, Started> started_;
  mutable std::map<std::int32_t, Kept> kept_;
};

}  // namespace vesk
