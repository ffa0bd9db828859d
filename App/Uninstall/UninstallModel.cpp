/*
 * Moves the uninstaller through its phases: load() scans and then reads the recovery records,
 * prepare() builds a plan for one listed application, and requestConfirmation() followed by
 * removeConfirmed() starts the removal. Each run begins by setting a busy phase, works on copies
 * of its inputs and writes its result back on return. isBusy() keeps the runs from overlapping.
 * Writes to the visible state go through assign() or replace(), which signal field by field, so a
 * listener can see a step half done.
 */
#include "App/Uninstall/UninstallModel.h"

#include <algorithm>
#include <utility>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Uninstall/UninstallInventoryService.h"
#include "Core/Uninstall/UninstallRecoveryLog.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Log.h"
#include "Platform/Uninstall/UninstallFailure.h"

namespace vesk {
namespace {

// Called from the background runs too; a function-local static is initialised once even when
// threads meet here.
const Log& uninstallLog() {
  static const Log instance("uninstall-window");
  return instance;
}

// An item that fails this test never reaches a removal, even if its id is in selectedIDs_, because
// selected() filters by it.
bool selectable(const UninstallItem& item) { return item.snapshot && !item.reason; }

}  // namespace

// Empty for a failed as well as a cancelled scan; finishScan() treats both alike.
struct UninstallModel::ScanOutcome {
  std::optional<UninstallInventory> inventory;
};

struct UninstallModel::PreviewOutcome {
  std::optional<UninstallPlan> plan;
  std::optional<std::string> error;  // none with no plan: cancelled
};

// The functions own copies of the service, so they stay valid after this call returns. The
// captured clock pointer keeps the clock alive for the later reads of the records.
UninstallModel::Dependencies UninstallModel::Dependencies::of(UninstallInventoryService inventory,
                                                              UninstallService service) {
  Dependencies deps;
  deps.scan = [inventory = std::move(inventory)](std::stop_token stop) { return inventory.scan(std::move(stop)); };
  deps.recoveryRoot = service.recoveryRoot;
  deps.preview = [service](const UninstallApplication& application, const UninstallInventory& list,
                           std::stop_token stop) { return service.preview(application, list, std::move(stop)); };
  deps.uninstall = [service](const UninstallPlan& plan, const std::set<Uuid>& ids, bool includesLocalData,
                             std::stop_token stop) {
    return service.uninstall(plan, ids, includesLocalData, std::move(stop));
  };
  deps.loadRecoveries = [clock = service.clock](const std::filesystem::path& root, std::stop_token stop) {
    return UninstallRecoveryLog::load(root, *clock, std::move(stop));
  };
  return deps;
}

UninstallModel::Dependencies UninstallModel::Dependencies::forThisMachine(std::shared_ptr<CleanupRegistry> registry,
                                                                          std::shared_ptr<const Clock> clock) {
  return of(UninstallInventoryService::live(clock), UninstallService::live(std::move(registry), clock));
}

UninstallModel::UninstallModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

UninstallModel::~UninstallModel() = default;

// Signals only on a real change. T is deduced from both arguments, so a caller must pass the
// field's exact type: std::optional<Confirmation>() works, std::nullopt does not.
template <class T>
void UninstallModel::assign(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  emit changed();
}

// Skips the comparison, so it signals even when the new value equals the old one.
template <class T>
void UninstallModel::replace(T& field, T value) {
  field = std::move(value);
  emit changed();
}

// Emptying authorization_ is what makes a confirmation worthless: removeConfirmed() then refuses
// even a copy that a dialog still holds.
void UninstallModel::clearConfirmation() {
  assign(confirmation_, std::optional<Confirmation>());
  assign(authorization_, std::optional<Confirmation>());
}

void UninstallModel::setSelectedIDs(std::set<Uuid> ids) {
  assign(selectedIDs_, std::move(ids));
  clearConfirmation();
}

// Ticking an item twice leaves the set equal and sends no signal for it, but still withdraws the
// confirmation. The id is not checked against the plan here; selected() ignores unknown ones.
void UninstallModel::setSelected(const Uuid& id, bool selected) {
  std::set<Uuid> ids = selectedIDs_;
  if (selected)
    ids.insert(id);
  else
    ids.erase(id);
  setSelectedIDs(std::move(ids));
}

void UninstallModel::setAcknowledgedLocalData(bool acknowledged) {
  assign(acknowledgedLocalData_, acknowledged);
  clearConfirmation();
}

// Leaves authorization_ in place, so a dialog that closes before its button's action arrives can
// still pass its copy to removeConfirmed().
void UninstallModel::confirmationClosed() { assign(confirmation_, std::optional<Confirmation>()); }

bool UninstallModel::isBusy() const {
  return phase_ == Phase::loading || phase_ == Phase::preparing || phase_ == Phase::removing;
}

// Walks the plan rather than the ids, so an id that belongs to no item of this plan drops out.
std::vector<UninstallItem> UninstallModel::selected() const {
  std::vector<UninstallItem> items;
  if (!plan_) return items;
  for (const UninstallItem& item : plan_->items)
    if (selectable(item) && selectedIDs_.contains(item.id)) items.push_back(item);
  return items;
}

std::set<Uuid> UninstallModel::selectedSet() const {
  std::set<Uuid> ids;
  for (const UninstallItem& item : selected()) ids.insert(item.id);
  return ids;
}

bool UninstallModel::requiresDataAcknowledgement() const {
  const auto items = selected();
  return std::any_of(items.begin(), items.end(), [](const UninstallItem& item) {
    return item.kind == UninstallItemKind::data || item.kind == UninstallItemKind::preferences;
  });
}

// The application itself must be among the ticked items. With only a data item ticked this is
// false even after consent; with the application and that item ticked it is true once consent is
// given. Without a plan nothing is selected, so it is false too.
bool UninstallModel::canConfirm() const {
  if (isBusy() || (plan_ && plan_->blockingReason)) return false;
  const auto items = selected();
  const bool application = std::any_of(items.begin(), items.end(),
                                       [](const UninstallItem& item) { return item.kind == UninstallItemKind::application; });
  return application && (!requiresDataAcknowledgement() || acknowledgedLocalData_);
}

void UninstallModel::load() {
  if (isBusy()) return;
  // The phase moves before the other fields, so a listener that calls load() or prepare() on one
  // of the signals below is turned away by isBusy().
  assign(phase_, Phase::loading);
  replace(plan_, std::optional<UninstallPlan>());
  replace(result_, std::optional<UninstallResult>());
  assign(error_, std::optional<std::string>());
  setSelectedIDs({});
  // Consent given for one plan must not carry over to the next.
  setAcknowledgedLocalData(false);
  // The previous list stays on screen until the new one is there.
  inventoryTask_ = work_.run(
      this,
      [scan = deps_.scan](std::stop_token stop) -> ScanOutcome {
        try {
          return {scan(stop)};
        } catch (const CleanupCancelled&) {
          return {};
        } catch (const std::exception& error) {
          uninstallLog().error(std::string("The application scan failed: ") + error.what());
          return {};
        }
      },
      [this](ScanOutcome outcome) { finishScan(std::move(outcome)); });
}

// Runs when the scan returns and also from cancel(). Without an inventory the phase becomes idle
// and the earlier list, if there is one, stays usable for prepare(). With one, the phase stays
// loading until the recovery records are in, so ready means that both parts are done.
void UninstallModel::finishScan(ScanOutcome outcome) {
  inventoryTask_.reset();
  if (!outcome.inventory) {
    assign(error_, std::optional<std::string>(message(UninstallFailure::unavailable)));
    assign(phase_, Phase::idle);
    return;
  }
  replace(inventory_, std::move(outcome.inventory));
  if (!deps_.recoveryRoot) {
    assign(phase_, Phase::ready);
    return;
  }
  // Not recorded, so neither cancel() nor closing the window stops it; unreadable records
  // leave the list empty without a message.
  work_.run(
      this,
      [load = deps_.loadRecoveries, root = *deps_.recoveryRoot](std::stop_token stop) {
        try {
          return load(root, stop);
        } catch (const std::exception& error) {
          uninstallLog().notice(std::string("The recovery records could not be read: ") + error.what());
          return std::vector<UninstallRecoveryRecord>{};
        }
      },
      [this](std::vector<UninstallRecoveryRecord> records) {
        replace(recoveries_, std::move(records));
        assign(phase_, Phase::ready);
      });
}

void UninstallModel::prepare(const UninstallApplication& application) {
  if (isBusy() || !inventory_) return;
  const auto& listed = inventory_->applications;
  // Compared by value with the current list, so an application kept from an earlier scan that no
  // longer equals a listed one is refused.
  if (std::find(listed.begin(), listed.end(), application) == listed.end()) return;
  assign(phase_, Phase::preparing);
  replace(plan_, std::optional<UninstallPlan>());
  replace(result_, std::optional<UninstallResult>());
  assign(error_, std::optional<std::string>());
  setSelectedIDs({});
  setAcknowledgedLocalData(false);
  // The run gets its own copy of the inventory and never touches the model's fields from its
  // thread.
  task_ = work_.run(
      this,
      [preview = deps_.preview, application, inventory = *inventory_](std::stop_token stop) -> PreviewOutcome {
        try {
          return {preview(application, inventory, stop), std::nullopt};
        } catch (const CleanupCancelled&) {
          return {};
        } catch (const UninstallError& error) {
          return {std::nullopt, message(error.failure())};
        } catch (const std::exception& error) {
          uninstallLog().notice(std::string("The preview failed: ") + error.what());
          return {std::nullopt, message(UninstallFailure::unavailable)};
        }
      },
      [this](PreviewOutcome outcome) { finishPreview(std::move(outcome)); });
}

// Ends in the ready phase in all three cases: a plan, an error message, or neither after a
// cancellation.
void UninstallModel::finishPreview(PreviewOutcome outcome) {
  task_.reset();
  if (outcome.plan) {
    // The ids are collected before the plan is moved out of the outcome below.
    std::set<Uuid> applications;
    for (const UninstallItem& item : outcome.plan->items)
      if (item.kind == UninstallItemKind::application && selectable(item)) applications.insert(item.id);
    replace(plan_, std::move(outcome.plan));
    // Only the application itself starts ticked; related items are the user's choice.
    setSelectedIDs(std::move(applications));
  } else if (outcome.error) {
    assign(error_, std::move(outcome.error));
  }
  assign(phase_, Phase::ready);
}

// A cancelled run delivers nothing, so the phase moves here, as its return would move it.
void UninstallModel::cancel() {
  // task_ is set only while a preview runs and inventoryTask_ only while a scan does, so at most
  // one of the two blocks acts. A removal has no handle here and keeps its phase.
  if (task_) {
    task_->cancel();
    finishPreview({});
  }
  if (inventoryTask_) {
    inventoryTask_->cancel();
    finishScan({});
  }
  clearConfirmation();
}

void UninstallModel::requestConfirmation() {
  if (!canConfirm()) return;
  // The fresh id tells two requests for the same selection apart, so a dialog left from the first
  // cannot approve the second.
  Confirmation confirmation{Uuid::random(), selectedSet()};
  // Stored before confirmation_, whose signal may bring up the dialog: by then the model must
  // already know what it issued.
  assign(authorization_, std::optional<Confirmation>(confirmation));
  assign(confirmation_, std::optional<Confirmation>(std::move(confirmation)));
}

void UninstallModel::dismissConfirmation() { clearConfirmation(); }

void UninstallModel::removeConfirmed(const std::optional<Confirmation>& given) {
  if (!canConfirm() || !plan_) return;
  // A copy is needed because `given` may refer to confirmation_ itself, which confirmation() hands
  // out by reference and clearConfirmation() empties below.
  const std::optional<Confirmation> taken = given ? given : confirmation_;
  // Both the id and the set of items must match what was issued, and that set must still equal the
  // current selection. If the application and one data item were confirmed, a selection of the
  // application alone does not pass.
  if (!taken || taken != authorization_ || taken->selectedIDs != selectedSet()) return;
  assign(phase_, Phase::removing);
  // Uses the confirmation up, so it starts one removal at most.
  clearConfirmation();
  // The ids come from the confirmation and the plan and consent are copied, so what is removed is
  // fixed at this moment.
  removal_.run(
      this,
      [uninstall = deps_.uninstall, plan = *plan_, ids = taken->selectedIDs,
       includesLocalData = acknowledgedLocalData_](std::stop_token stop) {
        try {
          return uninstall(plan, ids, includesLocalData, stop);
        } catch (const std::exception& error) {
          // The engine ends every run in a result; should it not, the window must not stay busy.
          uninstallLog().error(std::string("The removal failed: ") + error.what());
          UninstallResult result;
          result.plan = plan;
          result.error = message(UninstallFailure::unavailable);
          return result;
        }
      },
      [this](UninstallResult result) {
        replace(result_, std::optional<UninstallResult>(std::move(result)));
        assign(phase_, Phase::ready);
      });
}

// Leaves the phase, the inventory and the recovery records alone. The error and the consent stay
// until the next load() or prepare() resets them.
void UninstallModel::back() {
  if (isBusy()) return;
  replace(plan_, std::optional<UninstallPlan>());
  replace(result_, std::optional<UninstallResult>());
  assign(selectedIDs_, std::set<Uuid>());
  clearConfirmation();
}

}  // namespace vesk
