#pragma once
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Cleanup/MoveLock.h"
#include "Core/Uninstall/UninstallInventory.h"
#include "Core/Uninstall/UninstallPlan.h"
#include "Core/Uninstall/UninstallRecoveryRecord.h"
#include "Core/Uninstall/UninstallResult.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {

struct UninstallInventoryService;
struct UninstallService;

// The state behind the uninstaller's window: the application list, the plan under review for
// one application, the user's selection and consent, the two-step confirmation before a
// removal, the last removal's result and the recovery records of earlier ones. At most one of
// scan, preview and removal runs at a time; operations whose preconditions do not hold change
// nothing. Main thread only; the work runs on queues of its own and comes back here.
class UninstallModel final : public QObject {
  Q_OBJECT
 public:
  enum class Phase { idle, loading, ready, preparing, removing };

  // What the window presents before a removal; made fresh for every request.
  struct Confirmation {
    Uuid id;
    std::set<Uuid> selectedIDs;
    bool operator==(const Confirmation&) const = default;
  };

  // What the model runs, each called off the main thread; scan and preview stop early when
  // their token fires (with CleanupCancelled).
  struct Dependencies {
    std::function<UninstallInventory(std::stop_token)> scan;  // required
    std::function<UninstallPlan(const UninstallApplication&, const UninstallInventory&, std::stop_token)>
        preview;  // required
    // Never throws: every run ends in a result.
    std::function<UninstallResult(const UninstallPlan&, const std::set<Uuid>&, bool includesLocalData,
                                  std::stop_token)>
        uninstall;  // required
    std::optional<std::filesystem::path> recoveryRoot;  // none: the records are never loaded
    std::function<std::vector<UninstallRecoveryRecord>(const std::filesystem::path&, std::stop_token)>
        loadRecoveries;  // required with a recovery folder

    static Dependencies of(UninstallInventoryService inventory, UninstallService service);
    // This user's installation folders, engine and recovery folder.
    // `moveLock`: the app's move lock, shared with every mover of this app; `clock`:
    // the app's, for the plans' dates and the walks' time limits.
    static Dependencies forThisMachine(std::shared_ptr<MoveLock> moveLock, std::shared_ptr<const Clock> clock);
  };

  explicit UninstallModel(Dependencies dependencies, QObject* parent = nullptr);
  ~UninstallModel() override;

  Phase phase() const { return phase_; }
  const std::optional<UninstallInventory>& inventory() const { return inventory_; }
  const std::optional<UninstallPlan>& plan() const { return plan_; }
  const std::optional<UninstallResult>& result() const { return result_; }
  const std::vector<UninstallRecoveryRecord>& recoveries() const { return recoveries_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::set<Uuid>& selectedIDs() const { return selectedIDs_; }
  bool acknowledgedLocalData() const { return acknowledgedLocalData_; }
  const std::optional<Confirmation>& confirmation() const { return confirmation_; }
  const std::optional<std::filesystem::path>& recoveryRoot() const { return deps_.recoveryRoot; }

  // The views' writes. Each one withdraws the confirmation, also when it changes nothing: a
  // confirmation never outlives a change of what would be removed or of the consent.
  void setSelectedIDs(std::set<Uuid> ids);
  void setSelected(const Uuid& id, bool selected);
  void setAcknowledgedLocalData(bool acknowledged);
  // The dialog closed: it no longer shows the confirmation, whose button may still hand it in.
  void confirmationClosed();

  bool isBusy() const;
  // A removal runs: the window may not close, nor the app quit.
  bool isRemoving() const { return phase_ == Phase::removing; }
  // The ticked items of the plan that were measured and carry no reason, in the plan's order.
  std::vector<UninstallItem> selected() const;
  bool requiresDataAcknowledgement() const;
  bool canConfirm() const;

  // Scans for applications and then loads the recovery records; the phase tells when it ends.
  void load();
  // Builds the plan for one application of the current list.
  void prepare(const UninstallApplication& application);
  // Cancels a running scan or preview and withdraws the confirmation; a removal runs on.
  void cancel();
  void requestConfirmation();
  void dismissConfirmation();
  // Starts the removal when `confirmation` (else the presented one) is the one issued and still
  // matches the selection.
  void removeConfirmed(const std::optional<Confirmation>& confirmation = std::nullopt);
  // Back to the application list.
  void back();

 signals:
  // Some field changed (or a list or result was assigned).
  void changed();

 private:
  struct ScanOutcome;
  struct PreviewOutcome;

  template <class T>
  void assign(T& field, T value);
  template <class T>
  void replace(T& field, T value);
  void clearConfirmation();
  void finishScan(ScanOutcome outcome);
  void finishPreview(PreviewOutcome outcome);
  std::set<Uuid> selectedSet() const;

  Dependencies deps_;
  Phase phase_ = Phase::idle;
  std::optional<UninstallInventory> inventory_;
  std::optional<UninstallPlan> plan_;
  std::optional<UninstallResult> result_;
  std::vector<UninstallRecoveryRecord> recoveries_;
  std::optional<std::string> error_;
  std::set<Uuid> selectedIDs_;
  bool acknowledgedLocalData_ = false;
  std::optional<Confirmation> confirmation_;
  std::optional<Confirmation> authorization_;  // the model's own copy of what it issued
  std::optional<BackgroundWork::Handle> inventoryTask_;
  std::optional<BackgroundWork::Handle> task_;
  // Declared last, so they are joined first. A removal is never cancelled from here; its token
  // fires only when the model goes with the app, which the quit guard holds off meanwhile.
  BackgroundWork work_{"app.halvendrik.Vesk.uninstall"};
  BackgroundWork removal_{"app.halvendrik.Vesk.uninstall-removal"};
};

}  // namespace vesk
