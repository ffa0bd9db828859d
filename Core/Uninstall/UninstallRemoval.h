#pragma once
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Uninstall/UninstallRecoveryLog.h"
#include "Platform/Uninstall/UninstallStaging.h"
#include "Platform/Uninstall/UninstallTrashWitness.h"

namespace vesk {

// One run of the removal transaction: re-checks a reviewed plan, stops the application's launch
// agents, starts the recovery record, backs up the preferences, renames every chosen item into
// a staging folder beside it and hands it from there to the Trash, proving each arrival with a
// witness. When anything fails the items still staged are moved back, and every chosen item
// gets an outcome saying where it is. Used once, on one thread.
class UninstallRemoval {
 public:
  UninstallRemoval(const UninstallService& service, const UninstallPlan& plan, std::stop_token stop);
  UninstallResult run(const std::set<Uuid>& selectedIDs, bool includesLocalData);

 private:
  struct Staged {
    UninstallItem item;
    std::shared_ptr<UninstallStaging> stage;
    std::filesystem::path url;  // the item inside its staging folder
  };
  // What the Trash step of one staged item has done so far.
  struct TrashStep {
    std::unique_ptr<UninstallTrashWitness> witness;
    std::unique_ptr<UninstallTrashWitness> emptyWitness;
    std::optional<std::filesystem::path> trashURL;
    std::optional<std::filesystem::path> emptyStagedURL;
    std::optional<std::filesystem::path> emptyTrashURL;
    std::optional<UninstallSnapshot> emptySnapshot;
  };

  void checkRequest(const std::set<Uuid>& selectedIDs, bool includesLocalData) const;
  void recheckItems() const;
  void checkApplication() const;
  void stopLaunchAgents();
  void startRecovery();
  void stage(const UninstallItem& item);
  void checkAfterStaging() const;
  void trash(const Staged& entry, TrashStep& step);
  void clearPreferences(const Staged& entry, TrashStep& step);
  // The current entry after the run stopped in its Trash step.
  void stoppedInTrash(const Staged& entry, TrashStep& step);
  UninstallResult failure(std::exception_ptr error);
  // Renames the object `source` to `target` (a name in another folder), never replacing one,
  // after proving both folders and the object; changed when anything is not as expected.
  static void moveExclusive(const std::filesystem::path& source, const std::filesystem::path& target,
                            const CleanupIdentity& expected, const std::optional<CleanupIdentity>& sourceParent,
                            const std::optional<CleanupIdentity>& targetParent);

  void checkCancelled() const;
  void verifyOtherCopies() const;
  void checkSystemStatus() const;
  // A fresh snapshot of `url` matches the item's; a snapshot error is passed on.
  bool freshSnapshotMatches(const std::filesystem::path& url, const UninstallItem& item, bool renamed) const;
  bool identitiesOpen(const UninstallItem& item, const UninstallService::Identities& open) const;
  bool anyOpen(const UninstallService::Identities& open) const;
  bool hasOutcome(const UninstallItem& item) const;
  void record(const std::filesystem::path& original, const std::filesystem::path& current) const;
  void addOutcome(const UninstallItem& item, UninstallOutcome::Status status, std::string detail,
                  std::optional<std::filesystem::path> recoveryURL);

  const UninstallService& service_;
  const UninstallPlan& plan_;
  std::stop_token stop_;
  std::vector<UninstallItem> selection_;
  std::vector<std::filesystem::path> stoppedJobs_;
  std::unique_ptr<UninstallRecoveryLog> log_;
  std::optional<std::string> backup_;
  std::deque<Staged> staged_;
  std::vector<UninstallOutcome> outcomes_;
  std::vector<std::filesystem::path> extraLocations_;
};

}  // namespace vesk
