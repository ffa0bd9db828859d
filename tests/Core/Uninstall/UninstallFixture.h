/*
 * Gives uninstall tests a temporary home folder and a service wired to fakes that answer from the
 * fixture's fields and record what they were asked. A test first makes bundles and related files,
 * then calls service(), takes an inventory or a preview from it, and finally reads the records.
 * The callbacks capture the fixture, so a field changed after service() still changes later
 * answers, and a service must not be used after its fixture is gone.
 */
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Uninstall/UninstallInventoryService.h"
#include "Platform/Paths.h"
#include "tests/support/ApplicationBundles.h"
#include "tests/support/FakeTrash.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

namespace vesk::test {

namespace fs = std::filesystem;

// A home folder with application bundles in ~/Applications and their related files, and an
// uninstall service whose every outside effect is a fake the test controls: code signatures
// (`inspect`), the Trash, launch-agent stops, preferences, open files, running applications
// and the clock.
class UninstallFixture : public ::testing::Test {
 protected:
  TempHome temporary;
  // Canonical, so that paths built from it compare equal to paths whose links were resolved.
  // fs::canonical needs an existing folder, and members are initialised in declaration order, so
  // this stays below the temporary home and above the folders derived from it.
  fs::path home = fs::canonical(temporary.home());
  fs::path applications = home / "Applications";
  fs::path library = home / "Library";
  fs::path trashFolder = Paths::resolved(Paths::dataHome()) / "Trash/files";
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(trashFolder);
  // The lock, the Trash and the clock are shared by all services of one fixture, so their state
  // carries over from one service to the next.
  std::shared_ptr<MoveLock> moveLock = std::make_shared<MoveLock>();
  static constexpr Dates::Date kStart{std::chrono::seconds(1'800'000'000)};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);

  // What the fakes answer and what they were asked.
  std::set<std::string> running;
  // One entry for each question, holding the whole list of identifiers asked about.
  std::vector<std::vector<std::string>> runningAsked;
  std::vector<UninstallService::Identities> openFilesAnswers;  // in turn; then the last one
  // False makes the probe return no answer at all, which is different from an answer that lists no
  // open files.
  bool openFilesAnswer = true;
  int openFilesAsked = 0;
  // What inspect returns for a bundle identifier; an identifier without an entry is answered with
  // itself alone.
  std::map<std::string, std::vector<std::string>> owners;
  struct StoppedJob {
    fs::path plist;
    std::string label;
    CleanupIdentity plistIdentity;
    CleanupIdentity programIdentity;
  };
  std::vector<StoppedJob> stopped;
  std::vector<std::pair<std::string, fs::path>> prepared;
  std::vector<std::string> cleared;
  // Runs after the clearing is recorded and before the callback returns, so a test can change
  // files or fields in the middle of an operation.
  std::function<void()> onClear;
  // Runs before the answer is chosen, so it can still change the answer to the very call that
  // triggered it.
  std::function<void()> onOpenFiles;

  UninstallService service() {
    UninstallService result;
    result.home = home;
    result.moveLock = moveLock;
    result.openFiles = [this](std::stop_token) -> std::optional<UninstallService::Identities> {
      // Counted before the hook and the refusal, so probes without an answer are included.
      ++openFilesAsked;
      if (onOpenFiles) onOpenFiles();
      if (!openFilesAnswer) return std::nullopt;
      if (openFilesAnswers.empty()) return UninstallService::Identities{};
      // Copied, because the erase below destroys the front element. Prepared answers X and Y are
      // given as X, Y, Y and so on.
      const auto answer = openFilesAnswers.front();
      if (openFilesAnswers.size() > 1) openFilesAnswers.erase(openFilesAnswers.begin());
      return answer;
    };
    result.applicationIsRunning = [this](const std::vector<std::string>& identifiers) {
      runningAsked.push_back(identifiers);
      // One running identifier is enough; an empty list counts as not running.
      return std::any_of(identifiers.begin(), identifiers.end(), [&](const auto& id) { return running.contains(id); });
    };
    result.inspect = [this](const UninstallApplication& application) {
      const auto found = owners.find(application.bundleIdentifier);
      return found == owners.end() ? std::vector<std::string>{application.bundleIdentifier} : found->second;
    };
    result.trash = trash;
    result.stopJob = [this](const fs::path& plist, const std::string& label, const CleanupIdentity& plistIdentity,
                            const CleanupIdentity& programIdentity) {
      stopped.push_back({plist, label, plistIdentity, programIdentity});
    };
    result.preparePreferences = [this](const std::string& domain, const fs::path& file) {
      prepared.emplace_back(domain, file);
      // The text names its domain, so the record in clearPreferences shows whether a backup was
      // paired with the right domain.
      return std::string("backup of ") + domain;
    };
    result.clearPreferences = [this](const std::string& domain, const std::string& backup) {
      cleared.push_back(domain + ": " + backup);
      if (onClear) onClear();
    };
    result.clock = clock;
    result.systemRoots = {home / "System/LaunchDaemons"};
    result.recoveryRoot = Paths::resolved(Paths::dataHome()) / "Vesk/Uninstall Recovery";
    // Bundles that declare no identifier get no identity from a signature either.
    result.undeclaredIdentity = [](const fs::path&) { return UninstallIdentitySource::unavailable(); };
    return result;
  }

  // Foo.app in ~/Applications with an executable and an agent program, and the related files
  // of its identifier.
  fs::path makeApplication(const std::string& name, const std::string& identifier, bool related = true) {
    const fs::path bundle = applications / (name + ".app");
    writeText(bundle / "Contents/Info.plist", applicationPlist(identifier, name));
    writeText(bundle / "Contents/MacOS" / name, "binary of " + name);
    writeText(bundle / "Contents/MacOS/agent", "agent of " + name);
    // With an empty identifier these paths would collapse into the shared folders, for example
    // Caches/cache.db, so nothing is written.
    if (related && !identifier.empty()) {
      writeText(library / "Caches" / identifier / "cache.db", "cache");
      writeText(library / "Preferences" / (identifier + ".plist"), infoPlist({{"Theme", "dark"}}));
      writeText(library / "Logs" / identifier / "log.txt", "log");
      writeText(library / "Application Support" / identifier / "data.json", "{}");
    }
    return bundle;
  }

  // Writes only the job file. The program must already exist if a test needs it, such as the agent
  // that makeApplication puts into the bundle.
  fs::path makeAgent(const std::string& label, const fs::path& program) {
    const fs::path plist = library / "LaunchAgents" / (label + ".plist");
    writeText(plist, infoPlist({{"Label", label}, {"Program", program.native()}}));
    return plist;
  }

  UninstallInventory inventory(const UninstallService& engine) const {
    return engine.inventory({applications}, {});
  }

  // The result refers into the list, so the list must outlive it. A missing name throws, which
  // ends the test with the name in the message.
  const UninstallApplication& find(const UninstallInventory& list, const std::string& name) const {
    const auto found = std::find_if(list.applications.begin(), list.applications.end(),
                                    [&](const auto& application) { return application.name == name; });
    if (found == list.applications.end()) throw std::runtime_error("no application " + name);
    return *found;
  }

  // Takes a new inventory on each call, so the plan starts from the files as they are now.
  UninstallPlan preview(const UninstallService& engine, const std::string& name = "Foo") const {
    const auto list = inventory(engine);
    return engine.preview(find(list, name), list);
  }

  // Null when no item has exactly this path. The pointer leads into the plan, so pass a plan that
  // is kept in a variable, not a temporary.
  static const UninstallItem* item(const UninstallPlan& plan, const fs::path& url) {
    const auto found = std::find_if(plan.items.begin(), plan.items.end(), [&](const auto& item) { return item.url == url; });
    return found == plan.items.end() ? nullptr : &*found;
  }

  // Every item that can be chosen: a snapshot and no reason.
  static std::set<Uuid> selectable(const UninstallPlan& plan) {
    std::set<Uuid> ids;
    for (const auto& item : plan.items)
      if (item.snapshot && !item.reason) ids.insert(item.id);
    return ids;
  }

  // The staging folders left anywhere in the home folder.
  std::vector<fs::path> stagingFolders() const {
    std::vector<fs::path> found;
    // The default-constructed iterator marks the end. Links to folders are not followed, and the
    // prefix is matched on the last path component only.
    for (auto entry = fs::recursive_directory_iterator(home); entry != fs::recursive_directory_iterator(); ++entry)
      if (entry->path().filename().native().starts_with(".vesk-uninstall-")) found.push_back(entry->path());
    return found;
  }
};

}  // namespace vesk::test
