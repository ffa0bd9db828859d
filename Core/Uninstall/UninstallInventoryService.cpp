/*
 * Walks the configured roots for application bundles, reads each bundle's Info.plist and returns
 * the accepted ones as a sorted list without duplicate paths. Folders are opened one step at a
 * time and checked through their descriptors; bundles and roots are opened a second time by path
 * to confirm that it still leads to the same folder. The entry budget and the deadline are shared
 * by all roots, and when either runs out the scan ends with what it has. Problems other than a
 * missing root become notices, and a single notice marks the inventory incomplete. Cancellation
 * leaves by exception, without a partial result.
 */
#include "Core/Uninstall/UninstallInventoryService.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "Core/Text/AppLocale.h"
#include "Core/Text/IcuFormat.h"
#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Cleanup/CleanupListing.h"
#include "Platform/Paths.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uninstall/UninstallStaging.h"
#include "Platform/Utf8.h"

namespace vesk {
namespace {

constexpr std::size_t kMaximumInfoBytes = 524288;
constexpr std::string_view kWebAppPrefix = "com.apple.Safari.WebApp.";

// Called outside the blocks that catch CleanupError, so a cancellation passes through the walk and
// the scan instead of turning into a notice.
void checkCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CleanupCancelled();
}

// Format characters count too: they include the invisible direction marks and zero-width
// characters, which can change how a name looks without being seen.
bool isControl(UChar32 scalar) {
  const auto type = static_cast<UCharCategory>(u_charType(scalar));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// ICU puts U+FFFD in place of malformed UTF-8, so callers get a usable string for any input.
icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

bool hasControl(std::string_view text) {
  const icu::UnicodeString value = unicode(text);
  for (int32_t i = 0; i < value.length(); i = value.moveIndex32(i, 1))
    if (isControl(value.char32At(i))) return true;
  return false;
}

// The directory checks: a folder, not a placeholder, on a local volume, the superuser's or
// this user's, and on `device` when one is required.
std::optional<UninstallStamp> safeDirectory(int descriptor, std::optional<std::uint64_t> device) {
  // The stamp is taken from the open descriptor, not from a path, so the checks hold for the very
  // folder the caller goes on to use.
  UninstallStamp status;
  try {
    status = UninstallFiles::stampOf(CleanupFiles::stamp(descriptor));
  } catch (const CleanupError&) {
    return std::nullopt;
  }
  // An unknown answer counts as not local, so a folder whose volume cannot be determined is
  // refused.
  const auto local = VolumeInfo::isLocal(descriptor);
  if (!local || !status.isDirectory() || status.isDataless() || !*local || !status.ownedByRootOrUser()) return std::nullopt;
  if (device && status.identity.device != *device) return std::nullopt;
  return status;
}

// Gives an empty descriptor both when the folder cannot be opened and when it fails the checks;
// callers cannot tell the two apart.
UniqueFd openChildDirectory(int parent, const std::string& name, std::optional<std::uint64_t> device) {
  try {
    UniqueFd child = CleanupFiles::openSubdirectory(parent, name);
    if (safeDirectory(child.get(), device)) return child;
  } catch (const CleanupError&) {
  }
  return {};
}

// On success `fd` is set and `error` is 0; otherwise `fd` is empty and `error` holds an errno
// value, of which the scan treats ENOENT specially.
struct OpenedRoot {
  UniqueFd fd;
  int error = 0;
};

// "/" itself is not checked; every folder below it is.
OpenedRoot openAbsoluteDirectory(const std::string& path) {
  UniqueFd current = CleanupEntries::openRoot();
  if (!current) return {{}, errno};
  // Each piece is opened relative to the folder before it, so every folder on the way is checked,
  // not just the last one.
  for (const std::string& piece : CleanupFiles::components(path)) {
    try {
      current = CleanupFiles::openSubdirectory(current.get(), piece);
    } catch (const CleanupError& error) {
      // A missing folder must stay distinguishable: the scan passes over a root that does not
      // exist in silence but reports one it may not enter.
      return {{}, error.failure() == CleanupFailure::missing ? ENOENT : EACCES};
    }
    if (!safeDirectory(current.get(), std::nullopt)) return {{}, EACCES};
  }
  return {std::move(current), 0};
}

// The absolute, standardized path of a root; "/" itself and anything with a NUL are refused.
// Linux has no "/private" aliases.
std::optional<std::string> safePath(const std::filesystem::path& root) {
  const std::string& text = root.native();
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  // Purely textual, without touching the disk: "/a/b/../c/" becomes "/a/c/" and then, without its
  // trailing slash, "/a/c".
  std::string standardized = root.lexically_normal().native();
  while (standardized.size() > 1 && standardized.back() == '/') standardized.pop_back();
  if (standardized.empty() || standardized.front() != '/' || standardized == "/") return std::nullopt;
  return standardized;
}

// Whether the entry must count as a non-empty folder; errs towards yes.
bool nonemptyDirectory(int parent, const std::string& name, std::uint64_t device) {
  try {
    CleanupFiles::stamp(parent, name);
  } catch (const CleanupError& error) {
    // Only a name that is certainly absent counts as no folder; an entry that cannot be examined
    // might hide something.
    return error.failure() != CleanupFailure::missing;
  }
  // An entry that exists but is no folder, or fails the directory checks, also ends here and
  // counts as non-empty.
  const UniqueFd folder = openChildDirectory(parent, name, device);
  if (!folder) return true;
  CleanupListing listing(folder.get());
  if (!listing) return true;
  bool failed = false;
  while (const auto entry = listing.next(failed))
    if (*entry != "." && *entry != "..") return true;
  // Reached without finding an entry: the folder is empty only if the listing ended normally and
  // not by a read error.
  return failed;
}

// Follows `components` down from the root with the same checks at each step. It starts from a
// duplicate, so the caller keeps its own root descriptor; any step that fails gives an empty
// result.
UniqueFd reopen(int rootFD, const std::vector<std::string>& components, std::uint64_t device) {
  UniqueFd current = CleanupEntries::duplicate(rootFD);
  if (!current) return {};
  for (const std::string& component : components) {
    current = openChildDirectory(current.get(), component, device);
    if (!current) return {};
  }
  return current;
}

// The bundle's Contents/Info.plist: a regular file of the superuser or this user on the
// root's volume, 1 to 512 KiB, read whole, unchanged while it was read, a dictionary.
std::optional<PropertyList> infoPlist(int bundle, std::uint64_t device) {
  const UniqueFd contents = openChildDirectory(bundle, "Contents", device);
  if (!contents) return std::nullopt;
  try {
    const auto held = UninstallFiles::openFile(contents.get(), "Info.plist");
    if (!held) return std::nullopt;
    const UninstallStamp& before = held->stamp;
    // The size limits are tested before reading, so an oversized file is turned away without being
    // loaded.
    if (!before.isRegularFile() || before.identity.device != device || !before.ownedByRootOrUser() ||
        before.isDataless() || before.size < 1 || before.size > static_cast<std::int64_t>(kMaximumInfoBytes))
      return std::nullopt;
    const auto bytes = UninstallFiles::readWhole(*held);
    if (!bytes) return std::nullopt;
    auto list = PropertyList::parse(*bytes);
    if (!list || !list->isDictionary()) return std::nullopt;
    // The open file is stamped again after reading and compared with the stamp from before. Any
    // difference in identity, size or times means the bytes may mix two states of the file, so the
    // list is dropped.
    const UninstallStamp after = UninstallFiles::status(held->file.fd());
    if (after.identity != before.identity || after.size != before.size || after.modified != before.modified ||
        after.modifiedNanos != before.modifiedNanos || after.changed != before.changed ||
        after.changedNanos != before.changedNanos)
      return std::nullopt;
    return list;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Null when ICU cannot provide or configure a collator; the sort then compares the names' bytes.
std::unique_ptr<icu::Collator> nameCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(IcuFormat::locale(AppLocale::current()), status));
  if (U_FAILURE(status) || !collator) return nullptr;
  // Letter case ignored, accents kept, digit runs read as numbers: the file manager's order.
  collator->setStrength(icu::Collator::SECONDARY);
  // With this, "App 2" sorts before "App 10"; compared character by character, "App 10" would come
  // first.
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return U_FAILURE(status) ? nullptr : std::move(collator);
}

void sortAndDeduplicate(std::vector<UninstallApplication>& applications) {
  const auto collator = nameCollator();
  std::stable_sort(applications.begin(), applications.end(), [&](const auto& a, const auto& b) {
    if (collator) {
      UErrorCode status = U_ZERO_ERROR;
      const auto order = collator->compare(unicode(a.name), unicode(b.name), status);
      // Names the collator finds equal, such as "Notes" and "notes", fall through to the path,
      // which gives them a fixed order.
      if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS;
    } else if (a.name != b.name) {
      return a.name < b.name;
    }
    return a.url.native() < b.url.native();
  });
  // Overlapping or repeated roots can find the same bundle twice. The set remembers the paths met
  // so far, so the first entry of each path stays and the sorted order is kept.
  std::set<std::string> seen;
  std::erase_if(applications, [&](const auto& application) { return !seen.insert(application.url.native()).second; });
}

}  // namespace

// One walk over one root, with the scan's shared budget.
struct UninstallInventoryService::Walk {
  const UninstallInventoryService& service;
  Clock::Instant deadline;
  // A reference to the scan's counter: entries used up under one root are no longer available to
  // the next.
  long long& remaining;
  std::vector<UninstallApplication>& applications;
  std::vector<std::string>& notices;
  const std::stop_token& stop;

  // A folder still to be listed. It owns its open descriptor, so it is listed through the
  // descriptor that was checked; `components` lead to it from the root, which has depth 0.
  struct Frame {
    UniqueFd fd;
    std::vector<std::string> components;
    int depth = 0;
  };

  // The result says whether the scan may go on with the next root. An unreadable root gives a
  // notice and true; false comes only from an exhausted time or entry limit.
  bool run(int rootFD, const UninstallStamp& rootStat, const std::filesystem::path& rootURL) {
    std::vector<Frame> stack;
    // The frame closes its descriptor when done, while `rootFD` is still needed to reopen bundles,
    // so the stack gets a duplicate.
    UniqueFd duplicate = CleanupEntries::duplicate(rootFD);
    if (!duplicate) {
      notices.push_back("Application inventory root could not be read: " + rootURL.native());
      return true;
    }
    stack.push_back({std::move(duplicate), {}, 0});
    // An explicit stack instead of recursion: subfolders found while listing wait, already open,
    // until the current folder is finished, and the last one found is listed first.
    while (!stack.empty()) {
      Frame frame = std::move(stack.back());
      stack.pop_back();
      CleanupListing listing(frame.fd.get());
      if (!listing) {
        notices.push_back("Application inventory directory is inaccessible: " + rootURL.native());
        continue;
      }
      checkCancelled(stop);
      if (!list(listing, frame, stack, rootFD, rootStat, rootURL)) return false;
    }
    return true;
  }

  // Lists one folder; false when a limit stopped the scan.
  bool list(CleanupListing& listing, const Frame& frame, std::vector<Frame>& stack, int rootFD, const UninstallStamp& rootStat,
            const std::filesystem::path& rootURL) {
    const std::uint64_t device = rootStat.identity.device;
    for (;;) {
      checkCancelled(stop);
      // Tested before each entry, so one very large folder cannot hold the scan far beyond its
      // limit.
      if (service.clock() >= deadline) {
        notices.emplace_back("Application inventory time limit reached.");
        return false;
      }
      bool failed = false;
      const auto name = listing.next(failed);
      if (!name) {
        if (failed) notices.push_back("Application inventory directory could not be fully read: " + rootURL.native());
        return true;
      }
      if (!Utf8::isValid(*name)) {
        notices.emplace_back("Application inventory skipped a filename with invalid encoding.");
        continue;
      }
      // Staging folders are left out without a notice, so their presence does not make the
      // inventory incomplete.
      if (*name == "." || *name == ".." || name->starts_with(UninstallStaging::kPrefix)) continue;
      // Tested only when a further entry turns up: with a budget of 2000, exactly 2000 entries
      // pass without a notice and the next one ends the scan.
      if (remaining <= 0) {
        notices.emplace_back("Application inventory entry limit reached.");
        return false;
      }
      // Plain files and links are charged as well, since the budget bounds the entries examined,
      // not the bundles found.
      --remaining;
      UninstallStamp status;
      try {
        status = UninstallFiles::stampOf(CleanupFiles::stamp(frame.fd.get(), *name));
      } catch (const CleanupError&) {
        notices.emplace_back("An application inventory entry became inaccessible.");
        continue;
      }
      // Links are not followed, which keeps the walk inside the root and free of loops. Neither
      // they nor files are a problem worth a notice.
      if (status.isSymbolicLink() || !status.isDirectory()) continue;
      if (status.identity.device != device || status.isDataless() || !status.ownedByRootOrUser()) {
        notices.emplace_back("Application inventory skipped an unsafe directory.");
        continue;
      }
      UniqueFd child = openChildDirectory(frame.fd.get(), *name, device);
      const auto opened = child ? safeDirectory(child.get(), device) : std::nullopt;
      // The name was stamped first and opened afterwards, so another folder could have taken its
      // place in between. The device was already checked while opening; an equal inode shows it is
      // the same folder.
      if (!opened || opened->identity.inode != status.identity.inode) {
        notices.emplace_back("An application inventory directory changed or is inaccessible.");
        continue;
      }
      std::vector<std::string> components = frame.components;
      components.push_back(*name);
      // A bundle is read but not put on the stack, so applications nested inside it are not
      // listed. This is tested before the depth, so bundles are still accepted in the deepest
      // folders listed.
      if (endsWithApp(*name)) {
        if (auto application = read(child.get(), rootFD, rootStat, rootURL, components))
          applications.push_back(std::move(*application));
        else
          notices.emplace_back("Application metadata was rejected.");
      } else if (frame.depth < service.maximumDepth) {
        // With a maximum depth of 2, "A" and "A/B" are listed, while a plain folder "A/B/C" only
        // gives the depth notice; "A/B/C.app" is still read.
        stack.push_back({std::move(child), std::move(components), frame.depth + 1});
      } else {
        notices.emplace_back("Application inventory depth limit reached.");
      }
    }
  }

  static bool endsWithApp(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".app";
  }

  // Gives nothing if any check fails, and the caller then adds one general notice for the bundle.
  // The descriptor `bundle` stays the caller's.
  std::optional<UninstallApplication> read(int bundle, int rootFD, const UninstallStamp& rootStat,
                                           const std::filesystem::path& rootURL,
                                           const std::vector<std::string>& components) const {
    const std::uint64_t device = rootStat.identity.device;
    const auto info = infoPlist(bundle, device);
    if (!info) return std::nullopt;
    const auto packageType = info->string("CFBundlePackageType");
    if (!packageType) return std::nullopt;
    const auto bundleStat = safeDirectory(bundle, device);
    if (!bundleStat) return std::nullopt;
    std::string identifier;
    // A bundle without an identifier may still be accepted, but one whose identifier is not a text
    // is rejected rather than treated as undeclared.
    if (const auto declared = info->value("CFBundleIdentifier")) {
      const auto text = declared->text();
      if (!text) return std::nullopt;
      identifier = *text;
    }
    if (*packageType == "APPL") {
      if (!identifier.empty() && !validBundleIdentifier(identifier)) return std::nullopt;
    } else if (*packageType == "AAPL") {
      // Packages of this type need an identifier, with something after the prefix; for "APPL" it
      // may be missing.
      if (!identifier.starts_with(kWebAppPrefix) || identifier.size() <= kWebAppPrefix.size() ||
          !validBundleIdentifier(identifier))
        return std::nullopt;
    } else {
      return std::nullopt;
    }

    UninstallApplication application;
    application.identity = bundleStat->identity;
    application.bundleIdentifier = identifier;
    // The folder name without its ".app", in whatever letter case.
    const std::string fileName = components.empty() ? "Application" : components.back().substr(0, components.back().size() - 4);
    // The first text with anything left after cleaning wins: display name, bundle name, folder
    // name. A folder named just ".app" leaves an empty folder name, so without the other two it is
    // shown as "Application".
    application.name = safeText(info->string("CFBundleDisplayName"), 200)
                           .value_or(safeText(info->string("CFBundleName"), 200)
                                         .value_or(safeText(fileName, 200).value_or("Application")));
    application.version = safeText(info->string("CFBundleShortVersionString"), 80).value_or("");
    const auto privileged = info->value("SMPrivilegedExecutables");
    application.hasSystemComponents = privileged && privileged->isDictionary() && privileged->count() > 0;
    // Must come after the line that sets `hasSystemComponents` from the Info.plist, because it
    // adds its own findings to that value.
    inspectLibrary(bundle, device, application);

    // A descriptor stays valid when its folder is moved or replaced, so the path is followed again
    // from the root. Without this, `url` could name a different folder from the one whose metadata
    // was read.
    const UniqueFd again = reopen(rootFD, components, device);
    if (!again) return std::nullopt;
    const auto againStat = safeDirectory(again.get(), device);
    if (!againStat || againStat->identity != application.identity) return std::nullopt;

    application.url = rootURL;
    for (const std::string& component : components) application.url /= component;
    application.inventoryRoot = rootURL;
    // The lookup takes a path, so `url` must be complete by now. Signatures are consulted only
    // where the Info.plist gives no identifier.
    application.identitySource = identifier.empty() ? service.undeclaredIdentity(application.url)
                                                    : UninstallIdentitySource::declared();
    return application;
  }

  // Helpers, daemons, agents and extensions the bundle carries in Contents/Library.
  static void inspectLibrary(int bundle, std::uint64_t device, UninstallApplication& application) {
    UniqueFd library;
    {
      const UniqueFd contents = openChildDirectory(bundle, "Contents", device);
      if (contents) library = openChildDirectory(contents.get(), "Library", device);
    }
    if (library) {
      bool system = false;
      for (const char* folder : {"LaunchDaemons", "LaunchAgents", "SystemExtensions"})
        system = nonemptyDirectory(library.get(), folder, device) || system;
      // Joined with the earlier value, so privileged executables named in the Info.plist still
      // count when these folders are absent or empty.
      application.hasSystemComponents = application.hasSystemComponents || system;
      application.hasLoginItems = nonemptyDirectory(library.get(), "LoginItems", device);
      return;
    }
    const UniqueFd contents = openChildDirectory(bundle, "Contents", device);
    application.hasLoginItems = false;
    if (!contents) return;
    // "Library" did not open. If it is merely absent, the stamp throws and the flags stay as they
    // are; if it exists, its content is unknown and both flags are set as a precaution.
    try {
      // Something is there that could not be opened safely.
      CleanupFiles::stamp(contents.get(), "Library");
      application.hasSystemComponents = true;
      application.hasLoginItems = true;
    } catch (const CleanupError&) {
    }
  }
};

UninstallInventoryService::UninstallInventoryService(std::vector<std::filesystem::path> roots_,
                                                     long long maximumEntries_, int maximumDepth_,
                                                     std::chrono::nanoseconds timeLimit_,
                                                     std::function<Clock::Instant()> clock_,
                                                     UndeclaredIdentity undeclaredIdentity_)
    : roots(std::move(roots_)),
      maximumEntries(maximumEntries_),
      maximumDepth(maximumDepth_),
      timeLimit(std::max(timeLimit_, std::chrono::nanoseconds(0))),
      clock(std::move(clock_)),
      undeclaredIdentity(std::move(undeclaredIdentity_)) {
  // Without a lookup from the caller, one based on this machine's signature support is installed,
  // so the walk can call `undeclaredIdentity` without testing it.
  if (!undeclaredIdentity) {
    undeclaredIdentity = [signatures = AbsentCodeSignatures::forThisMachine()](const std::filesystem::path& url) {
      return undeclaredIdentityUnderPolicy(*signatures, url);
    };
  }
}

// The 2000 entries and five seconds apply to both folders together, not to each.
UninstallInventoryService UninstallInventoryService::live(std::shared_ptr<const Clock> clock) {
  return UninstallInventoryService({"/Applications", Paths::resolved(Paths::home()) / "Applications"}, 2000, 2,
                                   std::chrono::seconds(5), [clock = std::move(clock)] { return clock->continuous(); });
}

UninstallInventory UninstallInventoryService::scan(std::stop_token stop) const {
  checkCancelled(stop);
  // No file on Linux is a cloud placeholder, so there is no materialization to switch off.
  return scanUnderPolicy(std::move(stop));
}

UninstallInventory UninstallInventoryService::scanUnderPolicy(std::stop_token stop) const {
  // One fixed end for the whole scan. Since the constructor raises negative limits to zero, such a
  // limit ends the scan at its first root with the time notice.
  const Clock::Instant deadline = clock() + timeLimit;
  long long remaining = maximumEntries;
  UninstallInventory inventory;
  for (const auto& root : roots) {
    checkCancelled(stop);
    if (clock() >= deadline) {
      inventory.notices.emplace_back("Application inventory time limit reached.");
      break;
    }
    const auto path = safePath(root);
    if (!path) {
      inventory.notices.emplace_back("An application inventory root was rejected as unsafe.");
      continue;
    }
    OpenedRoot opened = openAbsoluteDirectory(*path);
    if (!opened.fd) {
      // A root that does not exist, such as an Applications folder the user never made, is normal
      // and leaves the inventory complete.
      if (opened.error != ENOENT) inventory.notices.push_back("Application inventory root is inaccessible: " + *path);
      continue;
    }
    const auto rootStat = safeDirectory(opened.fd.get(), std::nullopt);
    if (!rootStat) {
      inventory.notices.push_back("Application inventory root is unsafe: " + *path);
      continue;
    }
    Walk walk{*this, deadline, remaining, inventory.applications, inventory.notices, stop};
    // False means that a shared limit is used up, so later roots are not tried; the applications
    // found so far are still sorted and returned.
    if (!walk.run(opened.fd.get(), *rootStat, *path)) break;
    // Opened anew by path: if another folder now stands there, what was found is kept, but the
    // notice marks the result incomplete.
    const OpenedRoot again = openAbsoluteDirectory(*path);
    const auto againStat = again.fd ? safeDirectory(again.fd.get(), std::nullopt) : std::nullopt;
    if (!againStat || againStat->identity != rootStat->identity)
      inventory.notices.push_back("Application inventory root changed during scan: " + *path);
  }
  sortAndDeduplicate(inventory.applications);
  inventory.roots = roots;
  // Must follow the last place that can add a notice.
  inventory.isComplete = inventory.notices.empty();
  return inventory;
}

// Accepts ASCII pieces joined by dots, each of 1 to 63 letters, digits or inner hyphens:
// "com.example.my-app" passes, "com..app", "com.-app" and "com.my_app" do not. A single piece
// without a dot is enough.
bool UninstallInventoryService::validBundleIdentifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 255) return false;
  std::string lower;
  for (const char c : identifier) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  static constexpr std::array<std::string_view, 4> kReserved = {"nsglobaldomain", "nsargumentdomain",
                                                                "nsregistrationdomain", "kcfpreferencesanyapplication"};
  // Compared in lower case, so a reserved preference domain is refused however it is spelled.
  if (std::find(kReserved.begin(), kReserved.end(), lower) != kReserved.end()) return false;
  auto alphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  std::size_t start = 0;
  for (;;) {
    // `find` gives npos after the last dot, which `min` turns into the end of the text. A trailing
    // dot therefore leaves an empty last piece, which is refused.
    const std::size_t end = std::min(identifier.find('.', start), identifier.size());
    const std::string_view piece = identifier.substr(start, end - start);
    if (piece.empty() || piece.size() > 63 || !alphanumeric(piece.front()) || !alphanumeric(piece.back())) return false;
    for (const char c : piece)
      if (!alphanumeric(c) && c != '-') return false;
    if (end == identifier.size()) return true;
    start = end + 1;
  }
}

UninstallIdentitySource UninstallInventoryService::undeclaredIdentityUnderPolicy(const CodeSignatures& signatures,
                                                                                 const std::filesystem::path& application) {
  // An absent signature is kept apart from one that cannot be used: the first gives
  // `unsignedCode`, while an invalid one, or a valid one without an identifier, gives
  // `unavailable`.
  const auto answer = signatures.examine(application, CodeSignatures::Validation::basic);
  if (answer.status == CodeSignatures::Status::notSigned) return UninstallIdentitySource::notSigned();
  if (answer.status != CodeSignatures::Status::valid || !answer.identifier) return UninstallIdentitySource::unavailable();
  const std::string& identifier = *answer.identifier;
  // An identifier from a signature is held to looser rules than a declared one: only its length
  // and control characters are tested, not its dotted form.
  if (identifier.empty() || identifier.size() > 255 || hasControl(identifier)) return UninstallIdentitySource::unavailable();
  return UninstallIdentitySource::signedBy(identifier);
}

// Cleans a text for display and gives nothing when no visible part remains, which lets `read` fall
// back to its next choice.
std::optional<std::string> UninstallInventoryService::safeText(const std::optional<std::string>& text, std::size_t limit) {
  if (!text) return std::nullopt;
  const icu::UnicodeString source = unicode(*text);
  icu::UnicodeString kept;
  std::size_t count = 0;
  // The limit counts kept code points, before trimming: dropped control characters are free, but
  // outer spaces are not. With a limit of 5, two spaces and "Hello" keep two spaces and "Hel", and
  // the result is "Hel".
  for (int32_t i = 0; i < source.length() && count < limit; i = source.moveIndex32(i, 1)) {
    const UChar32 scalar = source.char32At(i);
    if (isControl(scalar)) continue;
    kept.append(scalar);
    ++count;
  }
  int32_t begin = 0;
  int32_t end = kept.length();
  while (begin < end && u_isUWhiteSpace(kept.char32At(begin))) begin = kept.moveIndex32(begin, 1);
  while (end > begin && u_isUWhiteSpace(kept.char32At(kept.moveIndex32(end, -1)))) end = kept.moveIndex32(end, -1);
  if (begin == end) return std::nullopt;
  return IcuFormat::utf8(kept.tempSubStringBetween(begin, end));
}

}  // namespace vesk
