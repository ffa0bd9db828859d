/*
 * Connects a real UninstallModel to functions that answer from one FakeEngine, which the test and
 * those functions share. A test sets the engine's answers, calls the model and then settles, which
 * runs events until the model is no longer busy. To look at a state in between, it closes a gate
 * before starting the work and opens it afterwards. The work runs beside the test's thread, so an
 * answer has to be changed before the gate that leads to it opens.
 */
#pragma once
// The uninstaller's window model over a fake engine whose scan, preview and removal the test
// answers and can hold at a gate. Shared by the window tests of this folder.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "App/Uninstall/UninstallModel.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Uninstall/UninstallFailure.h"
#include "tests/App/Cleanup/CleanupHarness.h"
#include "tests/support/QtTestApp.h"

namespace vesk::test {

// The folder serves as both the parent of the bundle and the inventory root: "Foo" becomes
// /home/u/Applications/Foo.app.
inline UninstallApplication application(const std::string& name, const std::string& identifier,
                                        const std::string& folder = "/home/u/Applications") {
  UninstallApplication app;
  app.url = std::filesystem::path(folder) / (name + ".app");
  app.inventoryRoot = folder;
  app.name = name;
  app.bundleIdentifier = identifier;
  app.version = "1.0";
  app.identitySource = UninstallIdentitySource::declared();
  return app;
}

// The size is what the caller states and is not added up from entries; there is one entry, for the
// root.
inline UninstallSnapshot snapshot(std::uint64_t bytes, std::int64_t modified = 1'700'000'000) {
  UninstallSnapshot shot;
  FileStamp root;
  root.modified.seconds = modified;
  shot.entries[""] = root;
  shot.bytes = bytes;
  return shot;
}

// A missing snapshot stands for an item that could not be measured, a reason for a protected one.
// Ids are random, so two plans built alike share none; take ids from the plan the model holds.
inline UninstallItem item(const std::filesystem::path& url, UninstallItemKind kind,
                          std::optional<UninstallSnapshot> shot, std::optional<std::string> reason = std::nullopt) {
  UninstallItem result;
  result.id = Uuid::random();
  result.url = url;
  result.kind = kind;
  result.snapshot = std::move(shot);
  if (result.snapshot) result.parentIdentity = CleanupIdentity{1, 2};
  result.reason = std::move(reason);
  return result;
}

// Foo's plan: the bundle, a cache, a data folder, a preference file, a protected folder and an
// unmeasured log folder, in that order.
inline UninstallPlan fooPlan(const UninstallApplication& foo) {
  UninstallPlan plan;
  plan.application = foo;
  const std::filesystem::path library = "/home/u/Library";
  // Tests pick these by position, for example planItem(2) for the data folder, so a new item
  // belongs at the end.
  plan.items = {item(foo.url, UninstallItemKind::application, snapshot(5000)),
                item(library / "Caches/com.example.foo", UninstallItemKind::cache, snapshot(300)),
                item(library / "Application Support/com.example.foo", UninstallItemKind::data, snapshot(70000)),
                item(library / "Preferences/com.example.foo.plist", UninstallItemKind::preferences, snapshot(2)),
                item(library / "Application Support/Foo", UninstallItemKind::data, snapshot(10),
                     "The name alone does not prove ownership. Review this location manually."),
                item(library / "Logs/com.example.foo", UninstallItemKind::logs, std::nullopt)};
  plan.notices = {"Host-specific preferences may remain."};
  return plan;
}

// The default answers are built from foo and bar, so those two must stay declared above them.
struct FakeEngine {
  UninstallApplication foo = application("Foo", "com.example.foo");
  UninstallApplication bar = application("Bar", "org.example.bar");
  // Without a value the scan throws. Foo is last, so a pop_back on the applications removes Foo.
  std::optional<UninstallInventory> inventory = UninstallInventory{{bar, foo}, true, {}, {"/home/u/Applications"}};
  // The preview's answer: a plan, or the failure it throws (a std::runtime_error for "other").
  std::variant<UninstallPlan, UninstallFailure, std::string> preview = fooPlan(foo);
  std::vector<UninstallRecoveryRecord> records = {
      {Uuid::random(), "Old", {{"/home/u/Applications/Old.app", "/home/u/.local/share/Trash/files/Old.app"}}}};
  bool recordsFail = false;
  Gate scanGate;
  Gate previewGate;
  Gate removalGate;
  std::mutex mutex;
  std::vector<std::pair<std::set<Uuid>, bool>> removals;  // what was removed, with local data or not
  int scans = 0;
};

// The model's work done by `engine`; the recovery records in a folder of their own, or none.
inline UninstallModel::Dependencies fakeDependencies(const std::shared_ptr<FakeEngine>& engine,
                                                     bool recoveryFolder = true) {
  UninstallModel::Dependencies deps;
  deps.scan = [engine](std::stop_token stop) {
    // The gate comes before the lock, so a held scan does not block others on the mutex. A stop
    // request while waiting ends in the cancellation exception.
    if (!engine->scanGate.pass(stop)) throw CleanupCancelled();
    std::lock_guard lock(engine->mutex);
    // Counted after the gate and before the failure: a cancelled scan adds nothing, a failed one
    // does.
    ++engine->scans;
    if (!engine->inventory) throw std::runtime_error("the folder went away");
    return *engine->inventory;
  };
  // The application and the inventory are ignored, so a test that previews something other than
  // Foo has to set the matching plan itself.
  deps.preview = [engine](const UninstallApplication&, const UninstallInventory&, std::stop_token stop) {
    if (!engine->previewGate.pass(stop)) throw CleanupCancelled();
    if (const auto* failure = std::get_if<UninstallFailure>(&engine->preview)) throw UninstallError(*failure);
    if (const auto* other = std::get_if<std::string>(&engine->preview)) throw std::runtime_error(*other);
    return std::get<UninstallPlan>(engine->preview);
  };
  deps.uninstall = [engine](const UninstallPlan& plan, const std::set<Uuid>& ids, bool localData, std::stop_token stop) {
    // The gate's answer is dropped on purpose of the removal contract: a stop request does not
    // keep the removal from being recorded and returning its result.
    engine->removalGate.pass(stop);
    std::lock_guard lock(engine->mutex);
    engine->removals.emplace_back(ids, localData);
    UninstallResult result;
    result.plan = plan;
    // Outcomes follow the order of the plan and cover just the ids handed in; every one of them
    // reports success.
    for (const UninstallItem& each : plan.items)
      if (ids.contains(each.id)) result.outcomes.push_back({each, UninstallOutcome::Status::moved, "Moved to Trash.", {}});
    return result;
  };
  if (recoveryFolder) deps.recoveryRoot = "/home/u/.local/share/Vesk/Uninstall Recovery";
  deps.loadRecoveries = [engine](const std::filesystem::path&, std::stop_token) {
    if (engine->recordsFail) throw std::runtime_error("unreadable");
    return engine->records;
  };
  return deps;
}

class UninstallHarness {
 public:
  // The application object comes first because the model's results arrive through its event loop.
  explicit UninstallHarness(bool recoveryFolder = true) {
    qtApp();
    model = std::make_unique<UninstallModel>(fakeDependencies(engine, recoveryFolder));
  }

  // Runs the model's events until it waits for the user again.
  bool settle() {
    return waitUntil([this] { return !model->isBusy(); });
  }
  bool load() {
    model->load();
    return settle();
  }
  // Loads the list and previews Foo.
  bool inspectFoo() {
    // False also when the preview failed, so a test that asserts on it can read the plan right
    // after.
    if (!load()) return false;
    model->prepare(engine->foo);
    return settle() && model->plan().has_value();
  }
  // Needs a plan in the model; copy the id if it must last beyond the plan.
  const UninstallItem& planItem(std::size_t index) const { return model->plan()->items[index]; }

  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::unique_ptr<UninstallModel> model;
};

}  // namespace vesk::test
