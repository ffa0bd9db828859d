/*
 * Makes a private folder under a random name and later answers whether it, or an item inside it,
 * is still where it is believed to be. Construction keeps the parent and the new folder open and
 * records their identities. The later queries reopen the paths from "/" and compare what they find
 * with those identities. An UninstallError raised by that reopening counts as a plain no, so the
 * caller learns a reason only from the constructor.
 */
#include "Platform/Uninstall/UninstallStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/Uuid.h"

namespace vesk {
namespace {

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

}  // namespace

UninstallStaging::UninstallStaging(int parentFD, const std::filesystem::path& parentURL) : parentURL_(parentURL) {
  const FileStamp parent = UninstallFiles::directoryInfo(parentFD);
  if (!parent.ownedByRootOrUser() || parent.isDataless()) fail(UninstallFailure::unsafe);
  {
    // The folder is made through the descriptor but url_ is built from the path, so both must name
    // one folder. The inner block closes this second descriptor as soon as the identities are
    // compared.
    const UniqueFd byPath = UninstallFiles::openDirectory(parentURL);
    if (UninstallFiles::directoryInfo(byPath.get()).identity != parent.identity) fail(UninstallFailure::changed);
  }
  UniqueFd duplicate(::fcntl(parentFD, F_DUPFD_CLOEXEC, 0));
  if (!duplicate) fail(UninstallFailure::unavailable);
  name_ = std::string(kPrefix) + Uuid::random().text();
  // mkdirat fails when the name already exists, even as a link, so a folder made by someone else
  // is never adopted here.
  if (::mkdirat(duplicate.get(), name_.c_str(), 0700) != 0) fail(UninstallFailure::unavailable);
  // A folder that cannot be opened stays where it is, empty.
  UniqueFd folder(::openat(duplicate.get(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) fail(UninstallFailure::unavailable);
  const FileStamp opened = UninstallFiles::directoryInfo(folder.get());
  const FileStamp named = UninstallFiles::stamp(duplicate.get(), name_);
  const uid_t user = ::geteuid();
  // Another object could take the name between mkdirat and openat. The open folder and the entry
  // now under the name must therefore be the same inode, owned by this user and on the parent's
  // device.
  if (opened.owner != user || opened.identity.device != parent.identity.device || opened.isDataless() ||
      !named.isDirectory() || named.owner != user || named.isDataless() ||
      named.identity.device != parent.identity.device || named.identity.inode != opened.identity.inode)
    fail(UninstallFailure::changed);
  fd_ = std::move(folder);
  identity_ = {parent.identity.device, named.identity.inode};
  parentFD_ = std::move(duplicate);
  parentIdentity_ = parent.identity;
  url_ = parentURL / name_;
}

std::optional<std::filesystem::path> UninstallStaging::currentURL() const { return UninstallFiles::descriptorPath(fd_.get()); }

std::optional<std::filesystem::path> UninstallStaging::recoveryURL(const std::string& name,
                                                                   const CleanupIdentity& expected) const {
  if (!safeLeaf(name)) return std::nullopt;
  const auto current = currentURL();
  if (!current) return std::nullopt;
  try {
    const UniqueFd byPath = UninstallFiles::openDirectory(*current);
    const FileStamp folder = UninstallFiles::directoryInfo(byPath.get());
    // The path from the kernel may lead to another folder by the time it is opened, so only the
    // recorded identity is accepted.
    if (folder.identity != identity_) return std::nullopt;
    const FileStamp staged = UninstallFiles::stamp(fd_.get(), name);
    if (staged.identity != expected || staged.identity.device != folder.identity.device ||
        !staged.ownedByRootOrUser() || staged.isDataless() || !(staged.isDirectory() || staged.isRegularFile()))
      return std::nullopt;
    // The entry is read a second time through the path. Full equality is required, change time
    // included, so an entry altered between the two reads yields nothing.
    if (UninstallFiles::stamp(byPath.get(), name) != staged) return std::nullopt;
    return *current / name;
  } catch (const UninstallError&) {
    return std::nullopt;
  }
}

bool UninstallStaging::matchesOriginalPath() const {
  try {
    {
      const UniqueFd parent = UninstallFiles::openDirectory(parentURL_);
      if (UninstallFiles::directoryInfo(parent.get()).identity != parentIdentity_) return false;
    }
    const FileStamp named = UninstallFiles::stamp(parentFD_.get(), name_);
    // First the name is looked up in the parent held open, without following a link, then url_ is
    // opened from "/". Both ways must arrive at the same identity.
    if (!named.isDirectory() || named.identity != identity_ || named.owner != ::geteuid() || named.isDataless())
      return false;
    const UniqueFd folder = UninstallFiles::openDirectory(url_);
    return UninstallFiles::directoryInfo(folder.get()).identity == identity_;
  } catch (const UninstallError&) {
    return false;
  }
}

// The place is checked first, so a folder found under this name with another identity is left
// alone. The result of unlinkat is ignored, and the caller is not told whether the folder went
// away.
void UninstallStaging::removeEmptyIfStillOwned() const {
  // A folder that still holds anything stays: the removal fails with ENOTEMPTY.
  if (matchesOriginalPath()) ::unlinkat(parentFD_.get(), name_.c_str(), AT_REMOVEDIR);
}

// A slash or ".." would let the *at calls leave the folder. An embedded NUL would end the name
// early at c_str(): "a", NUL, "b" would reach the kernel as "a".
bool UninstallStaging::safeLeaf(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace vesk
