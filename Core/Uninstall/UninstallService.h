#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Cleanup/MoveLock.h"
#include "Core/Uninstall/UninstallApplication.h"
#include "Core/Uninstall/UninstallInventory.h"
#include "Core/Uninstall/UninstallPlan.h"
#include "Core/Uninstall/UninstallResult.h"
#include "Platform/Cleanup/CleanupBudget.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Clock.h"
#include "Platform/Dates.h"
#include "Platform/Trash/Trash.h"
#include "Platform/Uninstall/CodeSignatures.h"
#include "Platform/Uninstall/UninstallSnapshot.h"
#include "Platform/Uuid.h"

namespace vesk {

// The uninstaller's engine: every outside effect the preview and the removal use, each
// replaceable as a whole, and the limits of their walks. A value that may be shared between
// threads; its operations may be called from any thread. `preview` and `uninstall` are
// synchronous and block: run them on a background worker.
struct UninstallService {
  using Identities = std::unordered_set<CleanupIdentity>;

  // The user's home (links resolved); every related location is built under it.
  std::filesystem::path home;
  // The files the user's processes hold open; nothing when that cannot be established.
  std::function<std::optional<Identities>(std::stop_token)> openFiles;
  // Whether an application with one of these identifiers runs; true when it cannot be decided.
  std::function<bool(const std::vector<std::string>& identifiers)> applicationIsRunning;
  // The signing identifiers that prove ownership for the application (sorted, unique).
  std::function<std::vector<std::string>(const UninstallApplication&)> inspect;
  // The app's move lock, which the removal holds around its moves.
  std::shared_ptr<MoveLock> moveLock;
  // Where moved items go; it reports where each one landed.
  std::shared_ptr<Trash> trash;
  // Stops one user launch agent.
  std::function<void(const std::filesystem::path& plist, const std::string& label, const CleanupIdentity& expectedPlist,
                     const CleanupIdentity& expectedProgram)>
      stopJob;
  // Backs up a preference domain; returns the backup.
  std::function<std::string(const std::string& domain, const std::filesystem::path& file)> preparePreferences;
  // Clears the domain whose backup `preparePreferences` returned.
  std::function<void(const std::string& domain, const std::string& backup)> clearPreferences;
  // Dates of plans and the time limits of the walks.
  std::shared_ptr<const Clock> clock;
  long long maximumEntries = 300000;
  std::chrono::nanoseconds snapshotTimeLimit = std::chrono::seconds(10);
  std::vector<std::filesystem::path> systemRoots = {"/Library/LaunchDaemons", "/Library/LaunchAgents",
                                                    "/Library/PrivilegedHelperTools"};
  // Where recovery records go; without it no record is written.
  std::optional<std::filesystem::path> recoveryRoot;
  std::function<UninstallIdentitySource(const std::filesystem::path& application)> undeclaredIdentity;

  // This user's configuration: this machine's operations, the resolved home,
  // $XDG_DATA_HOME/Vesk/Uninstall Recovery, the app's move lock and its clock.
  static UninstallService live(std::shared_ptr<MoveLock> moveLock, std::shared_ptr<const Clock> clock);

  // The plan for one application of `inventory`. Throws UninstallError, the errors of the
  // descriptor operations and of `inspect`, or CleanupCancelled.
  UninstallPlan preview(const UninstallApplication& application, const UninstallInventory& inventory,
                        std::stop_token stop = {}) const;
  // Carries out a reviewed plan: moves the chosen items to the Trash and never deletes. Never
  // throws: every run ends in a result.
  UninstallResult uninstall(const UninstallPlan& plan, const std::set<Uuid>& selectedIDs, bool includesLocalData,
                            std::stop_token stop = {}) const;

  struct SystemStatus {
    bool required = false;  // the application has system components this tool must not handle
    std::vector<std::string> notices;
  };
  // The whole item at `url` within the service's limits, timed on its clock.
  UninstallSnapshot snapshot(const std::filesystem::path& url, std::stop_token stop) const;
  // The applications in `roots` as the checks read them again: 2000 entries, depth 2, 5 seconds.
  UninstallInventory inventory(const std::vector<std::filesystem::path>& roots, std::stop_token stop) const;
  // A listing's allowance: at most `entries` names, no time limit.
  static CleanupBudget listingBudget(long long entries, const Clock& clock, std::stop_token stop);

  // Throws only CleanupCancelled.
  SystemStatus systemStatus(const UninstallApplication& application, std::stop_token stop = {}) const;
  // The bundle identifiers that may claim a cache layout's root.
  static std::set<std::string> layoutOwners(const CleanupCacheLayout& layout);
  // Whether `url` is one of the locations that provably belong to the application.
  bool allowed(const std::filesystem::path& url, const UninstallApplication& application) const;
  // Whether a launch agent's program is a plain file inside the unchanged bundle.
  static bool ownedProgram(const std::filesystem::path& program, const UninstallApplication& application);
  static bool safeLeaf(std::string_view name);

  // The identifiers the application may claim: its own signing identifier, which must be the
  // declared one, the helper identifiers derived from it and those of its nested code. Throws
  // UninstallError (changed, unsafe, incomplete, vendor) or the errors of the descriptor
  // operations.
  static std::vector<std::string> signedOwnerIdentifiers(const UninstallApplication& application,
                                                         const CodeSignatures& signatures, const Clock& clock);
  // Whether another inventoried application could own one of `identifiers` (letter case
  // ignored) or cannot be identified at all.
  static bool otherOwner(const UninstallInventory& inventory, const UninstallApplication& application,
                         const std::set<std::string>& identifiers);

  // The folder under Library/Application Support of a vendor that does not use the identifier.
  static std::optional<std::string> vendorFolder(const std::string& identifier);
  // The fixed related locations of an identifier under `home`, in the plan's order.
  std::vector<std::pair<std::filesystem::path, UninstallItemKind>> fixedLocations(const std::string& identifier) const;
};

}  // namespace vesk
