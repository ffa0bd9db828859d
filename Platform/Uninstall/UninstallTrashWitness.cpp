/*
 * Holds on to a staged item before it goes to the Trash and afterwards establishes where that same
 * object ended up. The constructor accepts the item only in the expected state and notes its path,
 * so it has to run before the move. recoveryURL compares the descriptor's present path with the
 * noted one, and verify builds on it with stricter checks. After close, recoveryURL gives nothing
 * and verify fails with changed.
 */
#include "Platform/Uninstall/UninstallTrashWitness.h"

#include <fcntl.h>

#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Storage/VolumeInfo.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uninstall/UninstallStaging.h"

namespace vesk {
namespace {

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

// A failed status read becomes nullopt, so callers handle it like an object that does not match.
std::optional<FileStamp> statusOf(int descriptor) {
  try {
    return CleanupFiles::stamp(descriptor);
  } catch (const CleanupError&) {
    return std::nullopt;
  }
}

}  // namespace

UninstallTrashWitness::UninstallTrashWitness(int parentFD, const std::string& name, const FileStamp& expected)
    : expected_(expected), name_(name) {
  if (!UninstallStaging::safeLeaf(name)) fail(UninstallFailure::unsafe);
  UniqueFd duplicate(::fcntl(parentFD, F_DUPFD_CLOEXEC, 0));
  if (!duplicate) fail(UninstallFailure::unavailable);
  UniqueFd item(::openat(duplicate.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!item) fail(UninstallFailure::unavailable);
  const auto status = statusOf(item.get());
  // The change time is left out because a rename alters it. A volume that cannot be identified as
  // local counts as not local.
  if (!status || !status->sameExceptChange(expected) || !VolumeInfo::isLocal(item.get()).value_or(false) ||
      !status->ownedByRootOrUser() || status->isDataless() || !(status->isDirectory() || status->isRegularFile()) ||
      (status->isRegularFile() && status->links != 1))
    fail(UninstallFailure::changed);
  auto path = UninstallFiles::descriptorPath(item.get());
  if (!path) fail(UninstallFailure::changed);
  fd_ = std::move(item);
  parentFD_ = std::move(duplicate);
  originalPath_ = std::move(*path);
}

std::optional<std::filesystem::path> UninstallTrashWitness::recoveryURL() const {
  if (!fd_) return std::nullopt;
  const auto status = statusOf(fd_.get());
  // Only the identity is compared, so an item modified after its move can still be located; verify
  // is the one that demands an unchanged state.
  if (!status || status->identity != expected_.identity) return std::nullopt;
  auto path = UninstallFiles::descriptorPath(fd_.get());
  if (!path || path->native() == originalPath_.native()) return std::nullopt;
  return path;
}

void UninstallTrashWitness::verify(const std::filesystem::path& url) const {
  if (!UninstallFiles::safeURL(url)) fail(UninstallFailure::changed);
  const auto place = recoveryURL();
  if (!place || place->native() != url.native()) fail(UninstallFailure::changed);
  const auto held = statusOf(fd_.get());
  if (!held || !held->sameExceptChange(expected_)) fail(UninstallFailure::changed);
  try {
    // Stamps the object by path as well, since the descriptor alone does not show what a lookup of
    // that path finds.
    if (!CleanupFiles::stamp(AT_FDCWD, place->native()).sameExceptChange(expected_))
      fail(UninstallFailure::changed);
  } catch (const CleanupError&) {
    fail(UninstallFailure::changed);
  }
  try {
    // Only a definite "missing" for the old name lets verify succeed. If the stamp succeeds,
    // something still has that name, and any other error proves nothing; both end in changed
    // below.
    CleanupFiles::stamp(parentFD_.get(), name_);
  } catch (const CleanupError& error) {
    if (error.failure() == CleanupFailure::missing) return;
  }
  fail(UninstallFailure::changed);
}

void UninstallTrashWitness::close() {
  fd_.reset();
  parentFD_.reset();
}

}  // namespace vesk
