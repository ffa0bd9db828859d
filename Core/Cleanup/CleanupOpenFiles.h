#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// A process as the user can find it: the name it gave itself and its id.
struct CleanupProcessName {
  std::string name;
  std::int32_t pid = 0;

  // As the log names it: "keepassxc (pid 1234)".
  std::string described() const { return name + " (pid " + std::to_string(pid) + ")"; }
  bool operator==(const CleanupProcessName&) const = default;
};

// The answer of the open-files check. Without identities the check refused: every file counts as
// in use. With them, the files the user's readable processes hold are known; a process the
// kernel does not let us read (it made itself non-dumpable: ssh-agent, a password manager) is
// listed as hidden, and a file may then only move while a lease proves that no process holds it.
struct CleanupOpenFiles {
  using Identities = std::unordered_set<CleanupIdentity>;

  // A complete answer (every process read), or a refusal.
  CleanupOpenFiles(std::optional<Identities> known = std::nullopt)  // NOLINT: the common answer
      : identities(std::move(known)) {}

  std::optional<Identities> identities;
  std::vector<CleanupProcessName> hidden;
  // With a refusal: the process that stopped the check, where one did.
  std::optional<CleanupProcessName> refusedBy;

  explicit operator bool() const { return identities.has_value(); }
  const Identities& operator*() const { return *identities; }
  const Identities* operator->() const { return &*identities; }
  // Whether an item must be proven free by leases before it moves.
  bool needsLeases() const { return identities && !hidden.empty(); }
  // The identities where no process was hidden: for callers that take no leases.
  std::optional<Identities> withoutHiddenProcesses() const;
};

}  // namespace vesk
