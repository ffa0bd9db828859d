/*
 * Builds the plan that a later uninstall works from. The caller's record is checked against the
 * disk and a fresh inventory; an application that cannot be handled here yields a plan with a
 * blocking reason and no items. Otherwise each possible location, then each matching launch agent,
 * is snapshotted and becomes an item, with a reason attached when it must be left alone. The steps
 * share the members of one Preview object, so run has to fill the plan's application, the base
 * reason and the fresh inventory before candidates are gathered. UninstallRemoval later compares
 * the disk with these snapshots and identities.
 */
#include <algorithm>
#include <limits>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Uninstall/UninstallLaunchControl.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/StringTable.h"
#include "Platform/Uninstall/UninstallFiles.h"

namespace vesk {
namespace {

// These five texts become the reason of a single item. An item that carries a reason is still
// listed, but UninstallRemoval refuses a selection that contains it.
constexpr std::string_view kOtherCopies = "Other application copies could use this location.";
constexpr std::string_view kLegacyIdentifier =
    "This legacy identifier does not prove ownership of a general data or settings folder.";
constexpr std::string_view kContainer =
    "Container data and container preferences require the manufacturer's removal procedure.";
constexpr std::string_view kNameOnly = "The name alone does not prove ownership. Review this location manually.";
constexpr std::string_view kUnverifiable = "Process or file ownership could not be verified.";

// Notices speak about the whole plan and block nothing by themselves. The protection they mention
// comes from the reasons on the items.
constexpr std::string_view kOtherOwnersNotice =
    "Other applications may use this data, or their identity could not be verified. Related data is protected.";
constexpr std::string_view kIncompleteNotice =
    "The application list is incomplete. Associated data is protected until all copies can be checked.";
constexpr std::string_view kStartupCapNotice = "Some startup items were not checked.";
constexpr std::string_view kStartupCheckNotice = "Startup item ownership could not be fully checked.";
constexpr std::string_view kLoginHelpersNotice = "This app includes login helpers. Review Login Items after uninstalling.";
constexpr std::string_view kProtectedDataNotice =
    "Shared group containers, cloud files, personal documents and passwords in Keychain are protected. Unrecognized "
    "vendor data may need a separate review.";
constexpr std::string_view kHostPreferencesNotice =
    "Host-specific preferences and container settings may remain; they are not cleared as a normal preference domain.";

// A blocking reason ends the preview before items are gathered, and UninstallRemoval refuses such
// a plan as a whole.
constexpr std::string_view kUndeclaredBlock =
    "This application has no reliable declared identifier. Use the manufacturer's removal instructions.";
constexpr std::string_view kSystemBlock = "Use the manufacturer's uninstaller for this application's system components.";

// Counts every name in the folder, not just job files, because the cap is applied before the
// extension is looked at.
constexpr std::size_t kMaximumLaunchAgents = 1000;

void checkCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CleanupCancelled();
}

// std::unique drops only neighbouring duplicates, so the sort has to come first. Notices therefore
// appear in text order, not in the order they were added.
std::vector<std::string> uniqueSorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// A location to look at. Without a reason it is a candidate for removal; examine may still give
// its item a reason when the location cannot be verified.
struct Candidate {
  std::filesystem::path url;
  UninstallItemKind kind;
  std::optional<std::string> reason;
};

// The preview of one application, with what it has gathered so far.
class Preview {
 public:
  // Keeps a reference to the service, which must outlive the object. An object serves one run,
  // since the plan is moved out at the end.
  Preview(const UninstallService& service, std::stop_token stop) : service_(service), stop_(std::move(stop)) {}

  UninstallPlan run(const UninstallApplication& chosen, const UninstallInventory& inventory) {
    checkCancelled(stop_);
    const FileStamp bundle = confirm(chosen, inventory);
    plan_.inventoryRoots = inventoryRoots(chosen, inventory);
    // The caller's list may be old, so the same roots are scanned again. The roots stay in the
    // plan because the removal repeats this scan before it touches related data.
    const UninstallInventory fresh = service_.inventory(plan_.inventoryRoots, stop_);
    // Path and file identity must both match. A new bundle put at the same path, or the same
    // bundle with another identifier, ends the preview as changed.
    const auto current = std::find_if(fresh.applications.begin(), fresh.applications.end(), [&](const auto& found) {
      return found.url.native() == chosen.url.native() && found.identity == bundle.identity;
    });
    if (current == fresh.applications.end() || current->bundleIdentifier != chosen.bundleIdentifier)
      throw UninstallError(UninstallFailure::changed);
    // From here on the fresh record counts, not the one the caller passed in.
    plan_.application = *current;
    const UninstallApplication& application = plan_.application;

    // The identifier is used below to build paths in the user's Library and to decide ownership,
    // so one that was not declared must stop the preview here.
    if (application.identitySource.kind != UninstallIdentitySource::Kind::declared) return blocked(kUndeclaredBlock, {});
    const auto system = service_.systemStatus(application, stop_);
    if (system.required) return blocked(kSystemBlock, system.notices);
    notices_ = system.notices;

    // The result is dropped on purpose: a bundle that cannot be snapshotted ends the whole preview
    // with an exception here, while in examine the same error would only become the item's reason.
    service_.snapshot(application.url, stop_);
    // Kept in the plan so that the removal can inspect the bundle again and notice when the
    // identifiers differ.
    plan_.ownerIdentifiers = service_.inspect(application);
    std::set<std::string> identifiers(plan_.ownerIdentifiers.begin(), plan_.ownerIdentifiers.end());
    identifiers.insert(application.bundleIdentifier);
    const bool otherOwner = UninstallService::otherOwner(fresh, application, identifiers);
    if (otherOwner) notices_.push_back(localized(kOtherOwnersNotice));
    // One incomplete list is enough. A copy that was never seen could own the same data, so a gap
    // in either scan counts as a possible other owner.
    const bool incomplete = !inventory.isComplete || !fresh.isComplete;
    if (incomplete) notices_.push_back(localized(kIncompleteNotice));
    // The default reason for related data and launch agents. The bundle itself does not get it:
    // with a second copy installed, this bundle stays removable while its caches and settings are
    // protected.
    if (otherOwner || incomplete) baseReason_ = localized(kOtherCopies);
    // Points at a local of this function, so it is valid only until run returns. It must be set
    // before candidates, which dereferences it through anotherOwns.
    fresh_ = &fresh;

    for (const Candidate& candidate : candidates()) examine(candidate);
    launchAgents();
    if (application.hasLoginItems) notices_.push_back(localized(kLoginHelpersNotice));
    notices_.push_back(localized(kProtectedDataNotice));
    notices_.push_back(localized(kHostPreferencesNotice));

    plan_.items = std::move(items_);
    // Taken after the scans, so that the removal's limit on the plan's age does not count the time
    // they needed.
    plan_.createdAt = service_.clock->now();
    plan_.notices = uniqueSorted(std::move(notices_));
    return std::move(plan_);
  }

 private:
  // The caller's record must still be the bundle on disk.
  static FileStamp confirm(const UninstallApplication& chosen, const UninstallInventory& inventory) {
    // The whole record has to equal one in the list, so a record altered by the caller is refused
    // even if its path is right.
    const bool listed = std::find(inventory.applications.begin(), inventory.applications.end(), chosen) !=
                        inventory.applications.end();
    if (!listed || !UninstallFiles::descendant(chosen.url, chosen.inventoryRoot))
      throw UninstallError(UninstallFailure::changed);
    // The bundle is looked up by name inside its opened parent folder, and its identity must be
    // the one noted when the list was made.
    const UniqueFd parent = UninstallFiles::openDirectory(UninstallFiles::parentOf(chosen.url));
    const FileStamp bundle = UninstallFiles::stamp(parent.get(), UninstallFiles::lastComponent(chosen.url));
    if (bundle.identity != chosen.identity) throw UninstallError(UninstallFailure::changed);
    return bundle;
  }

  // Joins the roots of all listed applications, the scanned roots and the chosen one, in order of
  // first appearance. Two applications in /Applications and the scanned roots /Applications and
  // /opt give two entries, not four.
  static std::vector<std::filesystem::path> inventoryRoots(const UninstallApplication& chosen,
                                                           const UninstallInventory& inventory) {
    std::vector<std::filesystem::path> roots;
    auto add = [&](const std::filesystem::path& root) {
      if (std::none_of(roots.begin(), roots.end(), [&](const auto& known) { return known.native() == root.native(); }))
        roots.push_back(root);
    };
    for (const auto& application : inventory.applications) add(application.inventoryRoot);
    for (const auto& root : inventory.roots) add(root);
    add(chosen.inventoryRoot);
    return roots;
  }

  // The items gathered so far are not handed over, so a blocked plan has an application and
  // notices but an empty item list.
  UninstallPlan blocked(std::string_view reason, std::vector<std::string> notices) {
    plan_.blockingReason = localized(reason);
    plan_.notices = uniqueSorted(std::move(notices));
    plan_.createdAt = service_.clock->now();
    return std::move(plan_);
  }

  // A cache layout can name several application identifiers. Another installed application with
  // one of them is enough to protect the folder.
  bool anotherOwns(const CleanupCacheLayout& layout) const {
    return UninstallService::otherOwner(*fresh_, plan_.application,
                                        std::set<std::string>(layout.applicationIDs.begin(), layout.applicationIDs.end()));
  }

  // The reason of a fixed location or the vendor folder.
  std::optional<std::string> fixedReason(const std::filesystem::path& url) const {
    const std::string& identifier = plan_.application.bundleIdentifier;
    const auto layouts = CleanupCacheLayout::standard(service_.home);
    // The layout must list this identifier as an owner and have exactly this path as its root; a
    // folder merely below the root does not match.
    const auto match = std::find_if(layouts.begin(), layouts.end(), [&](const auto& layout) {
      return UninstallService::layoutOwners(layout).contains(identifier) && layout.root.native() == url.native();
    });
    // An identifier such as "Player" has no dot and could be anyone's folder name, while
    // "org.example.player" is specific. A matching layout is accepted as evidence instead. This
    // test comes first, so its text wins over the other reasons.
    if (identifier.find('.') == std::string::npos && match == layouts.end()) return localized(kLegacyIdentifier);
    if (match != layouts.end() && anotherOwns(*match)) return localized(kOtherCopies);
    return baseReason_;
  }

  std::vector<Candidate> candidates() const {
    const UninstallApplication& application = plan_.application;
    const std::string& identifier = application.bundleIdentifier;
    // The order matters: examine keeps the first accepted entry for a path, so an earlier kind and
    // reason win over later ones. The bundle leads the list.
    std::vector<Candidate> list{{application.url, UninstallItemKind::application, std::nullopt}};
    for (const auto& [url, kind] : service_.fixedLocations(identifier)) list.push_back({url, kind, fixedReason(url)});
    // Carries a fixed reason, so the container as a whole is shown but cannot be selected for
    // removal.
    list.push_back({service_.home / "Library/Containers" / identifier, UninstallItemKind::data, localized(kContainer)});
    for (const auto& layout : CleanupCacheLayout::standard(service_.home)) {
      if (!UninstallService::layoutOwners(layout).contains(identifier)) continue;
      // The kind decides about consent later: data is removed only when the user includes local
      // data, a cache without that.
      const auto kind = layout.kind == CleanupCacheLayout::Kind::application ? UninstallItemKind::data : UninstallItemKind::cache;
      list.push_back({layout.root, kind, anotherOwns(layout) ? std::optional(localized(kOtherCopies)) : baseReason_});
    }
    const std::filesystem::path support = service_.home / "Library/Application Support";
    if (const auto vendor = UninstallService::vendorFolder(identifier))
      list.push_back({support / *vendor, UninstallItemKind::data, fixedReason(support / *vendor)});
    const std::filesystem::path named = support / application.name;
    // A folder already listed by identifier or vendor keeps that entry and is not added again on
    // the weaker evidence of its name.
    const bool known = std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.url.native() == named.native(); });
    // The name must be a plain leaf before it is used, because joining an absolute path with
    // operator/ would discard the Application Support folder.
    if (UninstallService::safeLeaf(application.name) && !known)
      list.push_back({named, UninstallItemKind::data, localized(kNameOnly)});
    return list;
  }

  void examine(const Candidate& candidate) {
    checkCancelled(stop_);
    // A location outside the allowed ones is dropped unless it has a reason, since then it is only
    // shown. This comes before the path is noted, so a dropped entry does not hide a later one for
    // the same path.
    if (!service_.allowed(candidate.url, plan_.application) && !candidate.reason) return;
    if (!accepted_.insert(candidate.url.native()).second) return;
    UninstallItem item{Uuid::random(), candidate.url, candidate.kind, std::nullopt, std::nullopt, candidate.reason,
                       std::nullopt};
    try {
      item.snapshot = service_.snapshot(candidate.url, stop_);
      const UniqueFd parent = UninstallFiles::openDirectory(UninstallFiles::parentOf(candidate.url));
      // The removal compares this with the parent folder it opens, and so notices when the folder
      // was replaced in between.
      item.parentIdentity = UninstallFiles::directoryInfo(parent.get()).identity;
    } catch (const UninstallError& error) {
      // Most candidates are guesses at where an application keeps data, so an absent one yields no
      // item.
      if (error.failure() == UninstallFailure::missing) return;
      // The snapshot may have succeeded before the parent failed. Both are cleared so that the
      // item does not keep half of its evidence, and the error's text replaces the candidate's own
      // reason.
      item.snapshot.reset();
      item.parentIdentity.reset();
      item.reason = message(error.failure());
    } catch (const CleanupCancelled&) {
      // Cancelling must end the preview and not become the reason of an item.
      throw;
    } catch (const std::exception&) {
      item.snapshot.reset();
      item.parentIdentity.reset();
      item.reason = localized(kUnverifiable);
    }
    items_.push_back(std::move(item));
  }

  // The user's launch agents whose program lies in the bundle.
  void launchAgents() {
    const std::filesystem::path folder = service_.home / "Library/LaunchAgents";
    try {
      const UniqueFd descriptor = UninstallFiles::openDirectory(folder);
      // The entry count is left at its largest value; the cap on names is applied after the
      // listing.
      CleanupBudget budget =
          UninstallService::listingBudget(std::numeric_limits<long long>::max(), *service_.clock, stop_);
      std::vector<std::string> names;
      try {
        names = CleanupFiles::names(descriptor.get(), budget);
      } catch (const CleanupError&) {
        // Turned into the type that the outer handler knows, which then adds the startup notice.
        // The rest of the plan is still built.
        throw UninstallError(UninstallFailure::unavailable);
      }
      if (names.size() > kMaximumLaunchAgents) {
        // With 1200 names the last 200 of the listing are dropped, and the notice says that the
        // check was partial.
        notices_.push_back(localized(kStartupCapNotice));
        names.resize(kMaximumLaunchAgents);
      }
      for (const std::string& name : names) {
        if (!name.ends_with(".plist")) continue;
        checkCancelled(stop_);
        const std::filesystem::path url = folder / name;
        std::optional<UninstallLaunchControl::Job> job;
        try {
          job = UninstallLaunchControl::read(url, false);
        } catch (const std::exception&) {
          // An unreadable job file cannot be tied to the application, so it is passed over and the
          // next one is tried.
          continue;
        }
        // The program's path decides ownership; a label that resembles the application's name is
        // not enough.
        if (!UninstallService::ownedProgram(job->program, plan_.application)) continue;
        UninstallItem item{Uuid::random(), url, UninstallItemKind::launchAgent, std::nullopt, std::nullopt, baseReason_,
                           job->label};
        item.snapshot = service_.snapshot(url, stop_);
        item.parentIdentity = UninstallFiles::directoryInfo(descriptor.get()).identity;
        items_.push_back(std::move(item));
      }
    } catch (const UninstallError& error) {
      if (error.failure() != UninstallFailure::missing) notices_.push_back(localized(kStartupCheckNotice));
    } catch (const CleanupCancelled&) {
      throw;
    } catch (const std::exception&) {
      notices_.push_back(localized(kStartupCheckNotice));
    }
  }

  const UninstallService& service_;
  std::stop_token stop_;
  UninstallPlan plan_;
  const UninstallInventory* fresh_ = nullptr;
  std::optional<std::string> baseReason_;
  std::vector<std::string> notices_;
  std::vector<UninstallItem> items_;
  // Paths that examine has taken on, as plain strings. A path stays here even if it then turned
  // out to be missing.
  std::set<std::string> accepted_;
};

}  // namespace

// Each call gets its own Preview, so nothing gathered for one application reaches the next.
UninstallPlan UninstallService::preview(const UninstallApplication& application, const UninstallInventory& inventory,
                                        std::stop_token stop) const {
  return Preview(*this, std::move(stop)).run(application, inventory);
}

}  // namespace vesk
