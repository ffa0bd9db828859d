/*
 * Keeps a JSON record of where each item of one uninstall is, and reads such records back. The
 * constructor makes the private folder and writes the record before any item moves; each call to
 * location changes one entry and writes the whole record again. load treats the files as untrusted
 * input: it filters by name and file properties, opens and checks again, decodes strictly, and
 * keeps only entries that safeEntry finds plausible. A record with nothing left to show is
 * dropped.
 */
#include "Core/Uninstall/UninstallRecoveryLog.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>

#include "Core/Cleanup/CleanupCacheLayout.h"
#include "Core/Sessions/UnicodeText.h"
#include "Platform/Cleanup/CleanupBudget.h"
#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Clock.h"
#include "Platform/JsonFileStore.h"
#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uninstall/UninstallStaging.h"
#include "Platform/UserID.h"
#include "Platform/Utf8.h"

namespace vesk {
namespace {

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

// A record file this reader may open: the user's own single-link regular file of 1 to 512 KiB.
bool acceptable(const UninstallStamp& stamp) {
  // load asks this twice, once for the name in the listing and once for the opened file, because
  // the name may lead to another file by then.
  return stamp.owner == UserID::effective() && stamp.isRegularFile() && stamp.links == 1 && stamp.size >= 1 &&
         stamp.size <= static_cast<std::int64_t>(UninstallRecoveryLog::kMaximumBytes) && !stamp.isDataless();
}

// A NUL would cut the path short in system calls, and ".." could lead out of a folder that the
// text seems to lie in. "/Applications/../etc" is refused, "/Applications/a..b" passes because
// only a whole component counts.
bool cleanPath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  for (const std::string& part : CleanupFiles::components(path))
    if (part == "..") return false;
  return true;
}

std::string encoded(const UninstallRecoveryRecord& record) {
  // Keys in the order the record declares them.
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& entry : record.entries)
    entries.push_back(nlohmann::ordered_json{{"original", entry.original}, {"current", entry.current}});
  const nlohmann::ordered_json json{{"id", record.id.text()}, {"application", record.application}, {"entries", entries}};
  // Linux file names may hold bytes that are not UTF-8, on which dump would throw by default. With
  // this handler they become the replacement character and the record is still written.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// All or nothing: a missing key, a wrong type or one malformed entry rejects the record. Extra
// keys are ignored.
std::optional<UninstallRecoveryRecord> decoded(std::string_view text) {
  const auto json = JsonParse::parse(text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto id = json->find("id");
  const auto application = json->find("application");
  const auto entries = json->find("entries");
  // The comparisons with end come first, so a missing key stops the test before its iterator is
  // used.
  if (id == json->end() || application == json->end() || entries == json->end() || !id->is_string() ||
      !application->is_string() || !entries->is_array())
    return std::nullopt;
  const auto uuid = Uuid::parse(id->get<std::string>());
  if (!uuid) return std::nullopt;
  UninstallRecoveryRecord record{*uuid, application->get<std::string>(), {}};
  for (const auto& entry : *entries) {
    if (!entry.is_object()) return std::nullopt;
    const auto original = entry.find("original");
    const auto current = entry.find("current");
    if (original == entry.end() || current == entry.end() || !original->is_string() || !current->is_string())
      return std::nullopt;
    record.entries.push_back({original->get<std::string>(), current->get<std::string>()});
  }
  return record;
}

// What load needs to put the files in order before it opens them.
struct Candidate {
  std::string name;
  CleanupTime modified;
};

}  // namespace

UninstallRecoveryLog::UninstallRecoveryLog(const std::filesystem::path& root, const UninstallPlan& plan,
                                           const std::vector<UninstallItem>& items) {
  // Has to precede save, which opens this folder and fails when it is absent.
  createPrivateDirectory(root);
  value_.id = Uuid::random();
  url_ = root / (value_.id.text() + ".json");
  value_.application = plan.application.name;
  // Equal paths mean "not moved". load leaves such entries out, so a new record shows nothing
  // until an item has a new location.
  for (const auto& item : items) value_.entries.push_back({item.url.native(), item.url.native()});
  save();
}

void UninstallRecoveryLog::location(const std::filesystem::path& original, const std::filesystem::path& current) {
  const auto entry = std::find_if(value_.entries.begin(), value_.entries.end(),
                                  [&](const auto& candidate) { return candidate.original == original.native(); });
  if (entry == value_.entries.end()) fail(UninstallFailure::unsafe);
  // Changed in memory before the file is written. If save throws, value_ already holds the new
  // place and the next successful save writes it along.
  entry->current = current.native();
  save();
}

void UninstallRecoveryLog::save() const {
  // The folder is checked by descriptor first: no link, no other user's folder on the way.
  const UniqueFd folder = UninstallFiles::openDirectory(url_.parent_path());
  // The whole record goes out each time, under the same size limit that acceptable applies when
  // reading.
  JsonFileStore(url_.parent_path(), url_.filename(), {kMaximumBytes, true, std::nullopt}).saveText(encoded(value_));
}

// Walks down from the root directory and opens each component relative to the folder before it, so
// every check applies to the folder that is really used next. Missing folders are created with
// access for the owner only.
void UninstallRecoveryLog::createPrivateDirectory(const std::filesystem::path& folder) {
  if (!UninstallFiles::safeURL(folder)) fail(UninstallFailure::unsafe);
  UniqueFd current = CleanupEntries::openRoot();
  if (!current) fail(UninstallFailure::unavailable);
  for (const std::string& component : CleanupFiles::components(folder)) {
    if (!CleanupEntries::makeDirectoryIfMissing(current.get(), component, 0700)) fail(UninstallFailure::unavailable);
    try {
      current = CleanupFiles::openSubdirectory(current.get(), component);
    } catch (const CleanupError&) {
      fail(UninstallFailure::unsafe);
    }
    const UninstallStamp status = UninstallFiles::directoryInfo(current.get());
    // Folders on the way may belong to root, as /home does, or to the user. Anyone else could swap
    // what lies below.
    if (!status.ownedByRootOrUser()) fail(UninstallFailure::unsafe);
  }
  const UninstallStamp last = UninstallFiles::directoryInfo(current.get());
  // The last folder is held to a stricter rule: it must be the user's own, and it is closed to
  // others even if it existed before with wider access.
  if (last.owner != UserID::effective() || !CleanupEntries::restrictToOwner(current.get())) fail(UninstallFailure::unsafe);
}

std::vector<UninstallRecoveryRecord> UninstallRecoveryLog::load(const std::filesystem::path& root, const Clock& clock,
                                                                std::stop_token stop) {
  const UniqueFd folder = UninstallFiles::openDirectory(root);
  // Count and deadline are at their largest values, which leaves the stop token as the way to end
  // a long listing.
  CleanupBudget budget{std::numeric_limits<long long>::max(), Clock::Instant::max(),
                       [&clock] { return clock.continuous(); }, stop};
  std::vector<std::string> names;
  try {
    names = CleanupFiles::names(folder.get(), budget);
  } catch (const CleanupError&) {
    fail(UninstallFailure::unavailable);
  }

  std::vector<Candidate> candidates;
  for (const std::string& name : names) {
    constexpr std::string_view kExtension = ".json";
    // The extension is tested first, so the subtraction cannot wrap around for a name shorter than
    // five characters.
    if (!name.ends_with(kExtension) || !Uuid::parse(std::string_view(name).substr(0, name.size() - kExtension.size())))
      continue;
    try {
      const CleanupStamp stamp = CleanupFiles::stamp(folder.get(), name);
      if (acceptable(UninstallFiles::stampOf(stamp))) candidates.push_back({name, stamp.modified});
    } catch (const CleanupError&) {
    }
  }
  // The newest come first, so the cap on records drops the oldest. The name settles equal times
  // and keeps the order the same from one call to the next.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name < b.name;
  });

  // Worked out once for all records; safeEntry would otherwise list the mount points again for
  // every entry.
  const auto trash = localTrashDirectories();
  std::vector<UninstallRecoveryRecord> records;
  for (const Candidate& candidate : candidates) {
    if (stop.stop_requested()) throw CleanupCancelled();
    // Counts accepted records, not files, so a broken file does not take the place of an older
    // valid one.
    if (records.size() == kMaximumRecords) break;
    std::optional<UninstallFiles::HeldFile> held;
    try {
      held = UninstallFiles::openFile(folder.get(), candidate.name);
    } catch (const UninstallError&) {
    }
    if (!held || !acceptable(held->stamp)) continue;
    const auto bytes = UninstallFiles::readWhole(*held);
    if (!bytes || bytes->empty()) continue;
    auto record = decoded(*bytes);
    // The limit applies before entries are filtered: a record with 150 entries is rejected even if
    // only three of them moved.
    if (!record || record->entries.size() > kMaximumEntries) continue;
    std::erase_if(record->entries, [&](const auto& entry) {
      return entry.current == entry.original || !safeEntry(entry, trash);
    });
    // Happens when nothing moved or when a rollback wrote the original paths back.
    if (record->entries.empty()) continue;
    // Repaired first, so that the cut to 200 characters works on valid text and does not split a
    // visible character.
    record->application = std::string(UnicodeText::graphemePrefix(Utf8::repaired(record->application), 200));
    records.push_back(std::move(*record));
  }
  return records;
}

std::vector<std::filesystem::path> UninstallRecoveryLog::localTrashDirectories() {
  std::vector<std::filesystem::path> folders{Paths::resolved(Paths::dataHome()) / "Trash" / "files"};
  const auto mounts = VolumeInfo::localMountPoints();
  // Without a usable mount list the home trash alone is returned. The limit also bounds the work,
  // as each folder is later compared with each entry.
  if (mounts.empty() || mounts.size() > 4096) return folders;
  const std::string user = ".Trash-" + std::to_string(UserID::effective());
  for (const auto& mount : mounts)
    if (Utf8::isValid(mount.native()) && mount.native().starts_with('/')) folders.push_back(mount / user / "files");
  return folders;
}

bool UninstallRecoveryLog::safeEntry(const UninstallRecoveryRecord::Entry& entry,
                                     const std::optional<std::vector<std::filesystem::path>>& trashDirectories) {
  if (!cleanPath(entry.original) || !cleanPath(entry.current)) return false;
  const std::filesystem::path original = entry.original;
  const std::filesystem::path current = entry.current;
  const auto home = Paths::resolved(Paths::home());
  const std::vector<std::filesystem::path> removalRoots = {"/Applications",
                                                           home / "Applications",
                                                           home / "Library/Caches",
                                                           home / "Library/Preferences",
                                                           home / "Library/Logs",
                                                           home / "Library/Application Support",
                                                           home / "Library/HTTPStorages",
                                                           home / "Library/WebKit",
                                                           home / "Library/Saved Application State",
                                                           home / "Library/LaunchAgents"};
  // The original must lie below one of these folders; the entry then still has to pass the test of
  // its current place.
  bool inRoot = std::any_of(removalRoots.begin(), removalRoots.end(),
                            [&](const auto& root) { return UninstallFiles::descendant(original, root); });
  // Containers are not a removal root as a whole. Only a path that is exactly the root of a known
  // cache layout is accepted there.
  if (!inRoot && UninstallFiles::descendant(original, home / "Library/Containers")) {
    const auto layouts = CleanupCacheLayout::standard(home);
    inRoot = std::any_of(layouts.begin(), layouts.end(),
                         [&](const auto& layout) { return layout.root.native() == original.native(); });
  }
  if (!inRoot) return false;

  const auto trash = trashDirectories ? *trashDirectories : localTrashDirectories();
  if (std::any_of(trash.begin(), trash.end(), [&](const auto& folder) { return UninstallFiles::descendant(current, folder); }))
    return true;
  // For an original /Applications/X the staged path is /Applications/S/X, where S starts with the
  // staging prefix. The parent of S must be the parent of X, and both are compared as text.
  const auto staging = UninstallFiles::parentOf(current);
  return UninstallFiles::parentOf(staging).native() == UninstallFiles::parentOf(original).native() &&
         UninstallFiles::lastComponent(staging).starts_with(UninstallStaging::kPrefix);
}

}  // namespace vesk
