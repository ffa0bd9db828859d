/*
 * Wires the uninstaller to this machine's operations and decides which paths an application may
 * claim and whether parts of it sit in system folders. `live` fills in the function members, the
 * clock and the home folder that the other methods read. `allowed` tests one path against the
 * application itself, its fixed locations, cache layouts, vendor folder and launch agents, in that
 * order. `systemStatus` walks `systemRoots` separately and turns a folder it cannot read into a
 * notice. The clock must be set before a snapshot, an inventory or a folder walk, since each of
 * them dereferences it.
 */
#include "Core/Uninstall/UninstallService.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Core/Cleanup/CleanupActivity.h"
#include "Core/Cleanup/CleanupCacheActivity.h"
#include "Core/Text/TextCase.h"
#include "Core/Uninstall/UninstallInventoryService.h"
#include "Core/Uninstall/UninstallLaunchControl.h"
#include "Core/Uninstall/UninstallPreferences.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/StringTable.h"
#include "Platform/Trash/FreedesktopTrash.h"
#include "Platform/Uninstall/PreferenceDomains.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uninstall/UninstallStaging.h"

namespace vesk {
namespace {

// Entries must be lowercase: `systemStatus` lowercases the application's identifier before
// searching here, so an entry with a capital letter would never match.
constexpr std::array<std::string_view, 3> kSystemComponentIdentifiers = {"com.microsoft.teams2", "us.zoom.xos",
                                                                          "com.docker.docker"};

std::string lowercased(std::string_view text) { return TextCase::lowercased(text); }

}  // namespace

UninstallService UninstallService::live(std::shared_ptr<MoveLock> moveLock, std::shared_ptr<const Clock> clock) {
  UninstallService service;
  // The uninstaller takes no leases: a process hidden from us refuses its check.
  service.openFiles = [](std::stop_token stop) {
    return CleanupActivity::openFiles(std::move(stop)).withoutHiddenProcesses();
  };
  service.applicationIsRunning = [](const std::vector<std::string>& identifiers) {
    return CleanupCacheActivity::forThisUser().isRunning(identifiers);
  };
  const auto signatures = AbsentCodeSignatures::forThisMachine();
  // No file on Linux is a cloud placeholder, so the signature checks need no guard against
  // downloading one.
  service.inspect = [signatures, clock](const UninstallApplication& application) {
    return signedOwnerIdentifiers(application, *signatures, *clock);
  };
  service.undeclaredIdentity = [signatures](const std::filesystem::path& application) {
    return UninstallInventoryService::undeclaredIdentityUnderPolicy(*signatures, application);
  };
  service.trash = FreedesktopTrash::forThisMachine();
  service.stopJob = [](const std::filesystem::path& plist, const std::string& label,
                       const CleanupIdentity& expectedPlist, const CleanupIdentity& expectedProgram) {
    UninstallLaunchControl::stop(plist, label, expectedPlist, expectedProgram);
  };
  // Backup and clearing hold the same shared object, which lives as long as either function or a
  // copy of the service does.
  const std::shared_ptr<PreferenceDomains> domains = AbsentPreferenceDomains::forThisMachine();
  service.preparePreferences = [domains](const std::string& domain, const std::filesystem::path& file) {
    return UninstallPreferences::prepare(*domains, Paths::resolved(Paths::home()), domain, file);
  };
  service.clearPreferences = [domains](const std::string& domain, const std::string& backup) {
    UninstallPreferences::clear(*domains, domain, backup);
  };
  // The move has to follow the `inspect` lambda above, which copies the pointer; moved earlier,
  // that lambda would capture null and dereference it.
  service.clock = std::move(clock);
  service.moveLock = std::move(moveLock);
  // `allowed` compares path strings, so a home spelled through a link would not match the same
  // folder spelled without it.
  service.home = Paths::resolved(Paths::home());
  service.recoveryRoot = Paths::resolved(Paths::dataHome()) / "Vesk" / "Uninstall Recovery";
  return service;
}

UninstallSnapshot UninstallService::snapshot(const std::filesystem::path& url, std::stop_token stop) const {
  return UninstallFiles::snapshot(url, maximumEntries, snapshotTimeLimit, *clock, std::move(stop));
}

UninstallInventory UninstallService::inventory(const std::vector<std::filesystem::path>& roots,
                                               std::stop_token stop) const {
  // The scanner's clock function captures its own copy of the shared pointer, so it does not
  // depend on this service staying alive.
  const UninstallInventoryService scanner(roots, 2000, 2, std::chrono::seconds(5),
                                          [clock = clock] { return clock->continuous(); }, undeclaredIdentity);
  return scanner.scan(std::move(stop));
}

// The returned budget keeps a reference to `clock`, so the clock must outlive it. A deadline of
// `Instant::max()` is never reached, which leaves the entry count and the stop token as the
// limits.
CleanupBudget UninstallService::listingBudget(long long entries, const Clock& clock, std::stop_token stop) {
  return {entries, Clock::Instant::max(), [&clock] { return clock.continuous(); }, std::move(stop)};
}

// The identifier is joined into each path unchecked; `allowed` validates it and requires a dot
// before calling. For `org.example.app` the preferences entry is
// `Library/Preferences/org.example.app.plist` under `home`.
std::vector<std::pair<std::filesystem::path, UninstallItemKind>> UninstallService::fixedLocations(
    const std::string& identifier) const {
  const std::filesystem::path library = home / "Library";
  return {{library / "Caches" / identifier, UninstallItemKind::cache},
          {library / "Preferences" / (identifier + ".plist"), UninstallItemKind::preferences},
          {library / "Saved Application State" / (identifier + ".savedState"), UninstallItemKind::savedState},
          {library / "Logs" / identifier, UninstallItemKind::logs},
          {library / "HTTPStorages" / identifier, UninstallItemKind::data},
          {library / "WebKit" / identifier, UninstallItemKind::data},
          {library / "Application Support" / identifier, UninstallItemKind::data}};
}

// The name checks come first, so a named layout gets its identifiers whatever its kind. Any other
// layout of kind `application` yields an empty set, which means no identifier can claim its root.
std::set<std::string> UninstallService::layoutOwners(const CleanupCacheLayout& layout) {
  if (layout.applicationName == "Slack") return {"com.tinyspeck.slackmacgap"};
  if (layout.applicationName == "Mattermost") return {"Mattermost.Desktop", "Mattermost"};
  if (layout.applicationName == "Discord") return {"com.hnc.Discord"};
  if (layout.applicationName == "Visual Studio Code") return {"com.microsoft.VSCode"};
  if (layout.kind == CleanupCacheLayout::Kind::application) return {};
  return {layout.applicationIDs.begin(), layout.applicationIDs.end()};
}

bool UninstallService::safeLeaf(std::string_view name) { return UninstallStaging::safeLeaf(name); }

bool UninstallService::allowed(const std::filesystem::path& url, const UninstallApplication& application) const {
  const std::string& identifier = application.bundleIdentifier;
  if (!UninstallFiles::safeURL(url) || !UninstallInventoryService::validBundleIdentifier(identifier)) return false;
  const std::string& path = url.native();
  // The application's own path is settled here, whatever the answer: it must lie below the folder
  // it was inventoried from, and no later rule can admit it.
  if (path == application.url.native()) return UninstallFiles::descendant(url, application.inventoryRoot);
  // An identifier without a dot is too general to claim folders by name. `Mattermost`, for
  // example, gets none of the fixed locations here but can still match a cache layout through
  // `layoutOwners` below.
  if (identifier.find('.') != std::string::npos) {
    for (const auto& [location, kind] : fixedLocations(identifier))
      if (location.native() == path) return true;
  }
  for (const auto& layout : CleanupCacheLayout::standard(home)) {
    if (layout.kind == CleanupCacheLayout::Kind::firefox) continue;
    if (layoutOwners(layout).contains(identifier) && layout.root.native() == path) return true;
  }
  if (const auto vendor = vendorFolder(identifier); vendor && (home / "Library/Application Support" / *vendor).native() == path)
    return true;
  // What remains can only be a launch agent: a `.plist` directly inside `Library/LaunchAgents`,
  // not in a subfolder. Its file name proves nothing, so ownership rests on the program it starts.
  if (UninstallFiles::parentOf(url).native() != (home / "Library/LaunchAgents").native() || url.extension() != ".plist")
    return false;
  try {
    return ownedProgram(UninstallLaunchControl::read(url, false).program, application);
  } catch (const std::exception&) {
    // A job file that cannot be read proves no ownership, so the path is refused rather than the
    // error passed on.
    return false;
  }
}

bool UninstallService::ownedProgram(const std::filesystem::path& program, const UninstallApplication& application) {
  if (!UninstallFiles::descendant(program, application.url)) return false;
  try {
    // The path alone is not enough: a different bundle put at the same place since the inventory
    // has another identity and fails here.
    if (UninstallFiles::stamp(application.url).identity != application.identity) return false;
    const FileStamp stamp = UninstallFiles::stamp(program);
    // A link count above 1 means the file has another name, possibly outside the bundle, so it
    // does not count as the bundle's own. Only `UninstallError` becomes false; other exceptions
    // reach the caller.
    return stamp.isRegularFile() && stamp.links == 1 && !stamp.isDataless() && stamp.ownedByRootOrUser();
  } catch (const UninstallError&) {
    return false;
  }
}

UninstallService::SystemStatus UninstallService::systemStatus(const UninstallApplication& application,
                                                               std::stop_token stop) const {
  SystemStatus status;
  const std::string key = lowercased(application.bundleIdentifier);
  // The dot in the prefix keeps the match to whole name parts: `com.apple.mail` matches,
  // `com.applewood` does not. When any of these tests succeeds, the loop below stops before
  // opening a folder.
  status.required = application.hasSystemComponents || key == "com.apple" || key.starts_with("com.apple.") ||
                    std::find(kSystemComponentIdentifiers.begin(), kSystemComponentIdentifiers.end(), key) !=
                        kSystemComponentIdentifiers.end();
  for (const auto& root : systemRoots) {
    if (status.required) break;
    try {
      const UniqueFd folder = UninstallFiles::openDirectory(root);
      // Each folder gets a fresh allowance of 1000 names, so a crowded one does not use up the
      // share of the next.
      CleanupBudget budget = listingBudget(1000, *clock, stop);
      std::vector<std::string> names;
      try {
        names = CleanupFiles::names(folder.get(), budget);
      } catch (const CleanupError& error) {
        // Listing errors are converted so that the handler at the end of the loop body can turn
        // them into a notice; left as `CleanupError`, they would pass it by.
        throw UninstallError(error.failure() == CleanupFailure::limit ? UninstallFailure::incomplete
                                                                      : UninstallFailure::unavailable);
      }
      for (const std::string& name : names) {
        if (stop.stop_requested()) throw CleanupCancelled();
        const std::string lower = lowercased(name);
        // With the key `org.example.app`, `org.example.app.plist` and `org.example.app.helper`
        // match, but `org.example.application.plist` does not. Both sides are lowercase.
        if (lower == key || lower.starts_with(key + ".")) {
          status.required = true;
          break;
        }
        if (!name.ends_with(".plist")) continue;
        try {
          // Catches a job whose file name does not mention the application but whose program lies
          // inside its bundle.
          if (UninstallFiles::descendant(UninstallLaunchControl::read(root / name, true).program, application.url)) {
            status.required = true;
            break;
          }
        } catch (const CleanupCancelled&) {
          // Cancellation has to end the whole check, whereas the handler after this one merely
          // moves on to the next name.
          throw;
        } catch (const std::exception&) {
        }
      }
    } catch (const UninstallError& error) {
      // A folder that does not exist holds no components, so it needs no notice. Any other failure
      // adds one and the loop goes on, so the same text can appear once per folder.
      if (error.failure() != UninstallFailure::missing)
        status.notices.push_back(localized(
            "Some system components could not be checked. Use the manufacturer's removal instructions for a complete "
            "cleanup."));
    }
  }
  return status;
}

// Matching is exact, including letter case, unlike the lowercased comparison in `systemStatus`. An
// identifier not listed gets no vendor folder, and `allowed` then skips that rule.
std::optional<std::string> UninstallService::vendorFolder(const std::string& identifier) {
  if (identifier == "com.spotify.client") return "Spotify";
  if (identifier == "com.figma.Desktop") return "Figma";
  if (identifier == "notion.id") return "Notion";
  return std::nullopt;
}

}  // namespace vesk
