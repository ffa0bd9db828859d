/*
 * Moves an entry into a private folder by rename, stamps it there, and puts it back when the
 * caller gives up. The constructor records the identity of the folder it made, and later steps
 * compare against it because a path may come to lead elsewhere. The order is stage, then confirm
 * before the item goes on, or restore after a failure. `staged_` tells restore whether there is
 * anything to undo, and `keep_` stops the destructor from removing the folder.
 */
#include "Platform/Cleanup/CleanupStaging.h"

#include "Platform/Cleanup/CleanupEntries.h"
#include "Platform/Uuid.h"

namespace vesk {
namespace {

[[noreturn]] void fail(CleanupFailure failure) { throw CleanupError(failure); }

// The entry `entry` of `folder` is `item`: the same object, of the same kind.
bool holds(int folder, const std::string& entry, const FileStamp& item) {
  // An entry that cannot be stamped counts as not held, so callers get a plain no instead of an
  // exception.
  try {
    const auto stamp = CleanupFiles::stamp(folder, entry);
    return stamp.identity == item.identity && stamp.isSameKind(item);
  } catch (const CleanupError&) {
    return false;
  }
}

CleanupFiles::Tree walked(int parent, const std::string& name, const CleanupStaging::Walk& walk,
                          CleanupBudget& budget, bool excludingRootChange) {
  // The kind is checked before the tree is read, so a refused item costs nothing from the budget
  // for its contents.
  if (!walk.acceptsKind(CleanupFiles::stamp(parent, name))) fail(CleanupFailure::unsafe);
  return CleanupFiles::tree(parent, name, budget, excludingRootChange, walk.strict);
}

}  // namespace

CleanupStaging::CleanupStaging(int parent, const std::filesystem::path& parentURL, Opener open)
    : parentURL_(parentURL), open_(std::move(open)), name_(std::string(kPrefix) + Uuid::random().text()) {
  CleanupEntries::makeDirectory(parent, name_, 0700);
  parent_ = CleanupEntries::duplicate(parent);
  // A folder that cannot be opened stays; the next analysis lists it for the user.
  try {
    if (!parent_) fail(CleanupFailure::unreadable);
    fd_ = CleanupFiles::openSubdirectory(parent_.get(), name_);
  } catch (const CleanupError&) {
    // The destructor does not run when a constructor throws, so nothing removes the new folder on
    // this way out.
    throw CleanupError(CleanupFailure::unsafe);
  }
  // Taken from the open descriptor rather than the name, so it belongs to the folder that `fd_`
  // really refers to.
  identity_ = CleanupFiles::stamp(fd_.get()).identity;
  originalURL_ = parentURL / name_;
}

CleanupStaging::~CleanupStaging() {
  if (keep_ || !parent_) return;
  // Only our own folder, and only when empty: a folder that still holds the item stays.
  try {
    const auto stamp = CleanupFiles::stamp(parent_.get(), name_);
    if (stamp.isDirectory() && stamp.identity == identity_) CleanupEntries::removeEmptyDirectory(parent_.get(), name_);
  } catch (const CleanupError&) {
  }
}

CleanupFiles::Tree CleanupStaging::inspect(int parent, const std::string& name, const Walk& walk,
                                           CleanupBudget& budget) {
  return walked(parent, name, walk, budget, false);
}

CleanupFiles::Tree CleanupStaging::stage(const std::string& name, const Walk& walk, CleanupBudget& budget) {
  // Both sides of the rename are given as open folders, so it does not depend on the paths still
  // leading there.
  if (!matchesOriginalPath() || !CleanupEntries::renameExclusive(parent_.get(), name, fd_.get(), name))
    fail(CleanupFailure::changed);
  // Set before anything below can throw: a failure in reopened() or walked() then still lets
  // restore() move the entry back.
  staged_ = true;
  reopened();
  return walked(fd_.get(), name, walk, budget, true);
}

void CleanupStaging::confirm(const std::string& name, const FileStamp& expected) const {
  // The entry is looked up through the newly opened folder, not `fd_`, so the proof covers the
  // path as well as the object.
  const UniqueFd again = reopened();
  if (CleanupFiles::stamp(again.get(), name) != expected) fail(CleanupFailure::changed);
}

CleanupStaging::Restoration CleanupStaging::restore(const std::string& name, const FileStamp& item,
                                                    CleanupBudget& search) {
  if (!staged_) return {true, std::nullopt};
  if (holds(fd_.get(), name, item) && CleanupEntries::renameExclusive(fd_.get(), name, parent_.get(), name)) {
    // The entry has left this folder from here on, whatever the checks below find, and a second
    // call must not try to move it again.
    staged_ = false;
    try {
      const UniqueFd parent = open_(parentURL_);
      if (CleanupFiles::stamp(parent.get()).identity == CleanupFiles::stamp(parent_.get()).identity &&
          holds(parent.get(), name, item))
        return {true, std::nullopt};
    } catch (const std::exception&) {
    }
    // Back in its folder, but that folder is no longer at its path (renamed meanwhile): the
    // item lies wherever the folder is now. This folder is empty again and goes.
    try {
      if (const auto folder = reachedAgain(parent_.get()); folder && holds(folder->second.get(), name, item))
        return {false, folder->first / name};
    } catch (const std::exception&) {
    }
    // The rename back succeeded, but no path to the item could be proven, so none is reported.
    return {false, std::nullopt};
  }
  const auto keptAt = locate(name, item, search);
  // Only a folder that holds the item is kept; an empty one goes as usual.
  if (keptAt) keep();
  return {false, keptAt};
}

std::optional<std::pair<std::filesystem::path, UniqueFd>> CleanupStaging::reachedAgain(int folder) const {
  const auto present = CleanupFiles::currentDirectoryPath(folder);
  if (!present) return std::nullopt;
  UniqueFd again = open_(*present);
  // The path may have come to name another folder between reading it and opening it; only equal
  // identities make it an answer.
  if (CleanupFiles::stamp(again.get()).identity != CleanupFiles::stamp(folder).identity) return std::nullopt;
  return std::pair{*present, std::move(again)};
}

std::optional<std::filesystem::path> CleanupStaging::locate(const std::string& name, const FileStamp& item,
                                                            CleanupBudget& search) const {
  try {
    const auto folder = reachedAgain(fd_.get());
    if (!folder) return std::nullopt;
    const auto& [present, fd] = *folder;
    if (holds(fd.get(), name, item)) return present / name;
    // The expected name is tried first, since listing the folder draws on `search`. An exception
    // on the way counts as not found, and the destructor still removes the folder only when it is
    // empty.
    for (const auto& entry : CleanupFiles::names(fd.get(), search))
      if (holds(fd.get(), entry, item)) return present / entry;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool CleanupStaging::matchesOriginalPath() const {
  try {
    const auto stamp = CleanupFiles::stamp(parent_.get(), name_);
    return stamp.isDirectory() && stamp.identity == identity_;
  } catch (const CleanupError&) {
    return false;
  }
}

UniqueFd CleanupStaging::reopened() const {
  UniqueFd folder = open_(originalURL_);
  if (CleanupFiles::stamp(folder.get()).identity != identity_) fail(CleanupFailure::changed);
  return folder;
}

}  // namespace vesk
