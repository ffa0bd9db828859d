#include "Platform/Cleanup/CleanupLeases.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_set>

#include "Platform/Cleanup/CleanupFailure.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Log.h"
#include "Platform/SystemError.h"

namespace vesk {
namespace {

// More than a cache folder holds; each lease keeps a descriptor open until the item has moved.
constexpr std::size_t kMaximumFiles = 100000;
// Descriptors left for the rest of the app while the leases are held.
constexpr rlim_t kReserve = 512;
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

const Log& log() {
  static const Log instance("cleanup-move");
  return instance;
}

[[noreturn]] void fail(CleanupFailure failure, const std::string& why) {
  log().error("No lease proof: " + why);
  throw CleanupError(failure);
}

// The kernel tells the holder that someone opens a leased file with SIGIO, whose default action
// ends the process. Counted instead, so a lease broken while held is seen.
std::atomic<unsigned long> breaks{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);

void countBreak(int) { breaks.fetch_add(1, std::memory_order_relaxed); }

bool breaksAreCounted() {
  static const bool counted = [] {
    struct sigaction current {};
    if (::sigaction(SIGIO, nullptr, &current) != 0) return false;
    // Someone else's handler would miss our count, and ours would take theirs.
    if ((current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
      return false;
    struct sigaction action {};
    action.sa_handler = countBreak;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGIO, &action, nullptr) == 0;
  }();
  return counted;
}

// Room for `count` more descriptors: the soft limit is raised toward the hard one when needed
// (the app uses poll, never select, so descriptors above 1024 are fine).
bool makeRoom(std::size_t count) {
  static std::mutex lock;
  const std::lock_guard guard(lock);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t needed = static_cast<rlim_t>(count) + kReserve;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) return false;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  return true;
}

// The file `path` below `parent`, resolved by the kernel without leaving `parent`, following a
// link or crossing a mount; where it cannot resolve that way, one component at a time.
UniqueFd openBelow(int parent, const std::string& path) {
  static std::atomic<bool> resolves{true};
  if (resolves.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, parent, path.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return {};
    resolves.store(false, std::memory_order_relaxed);
  }
  UniqueFd folder;
  int at = parent;
  std::size_t start = 0;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    try {
      folder = CleanupFiles::openSubdirectoryPassage(at, path.substr(start, slash - start));
    } catch (const CleanupError& error) {
      errno = error.failure() == CleanupFailure::missing ? ENOENT : ELOOP;
      return {};
    }
    at = folder.get();
    start = slash + 1;
  }
  return UniqueFd(::openat(at, path.c_str() + start, kFileFlags));
}

}  // namespace

CleanupLeases CleanupLeases::take(int parent, const std::string& name, const std::map<std::string, FileStamp>& stamps) {
  std::size_t files = 0;
  for (const auto& [key, stamp] : stamps) files += stamp.isRegularFile() ? 1 : 0;
  CleanupLeases leases;
  if (files == 0) return leases;
  if (files > kMaximumFiles) fail(CleanupFailure::activityUnavailable, "the item holds too many files");
  if (!breaksAreCounted()) fail(CleanupFailure::activityUnavailable, "SIGIO has another handler");
  if (!makeRoom(files)) fail(CleanupFailure::activityUnavailable, "too few file descriptors");
  leases.breaksBefore_ = breaks.load(std::memory_order_relaxed);
  leases.files_.reserve(files);
  auto& leased = leases.leased_;
  leased.reserve(files);
  for (const auto& [key, stamp] : stamps) {
    // A second name of a file already leased would break our own lease by opening it again.
    if (!stamp.isRegularFile() || !leased.insert(stamp.identity).second) continue;
    const std::string path = key.empty() ? name : name + "/" + key;
    UniqueFd file = openBelow(parent, path);
    if (!file) {
      const int error = errno;
      // Another lease holder keeps us out without waiting.
      if (error == EWOULDBLOCK) fail(CleanupFailure::busy, "a file is leased by another process");
      if (error == ENOENT || error == ELOOP || error == EXDEV || error == ENOTDIR)
        fail(CleanupFailure::changed, "a file moved: " + systemError(error));
      fail(CleanupFailure::activityUnavailable, "a file could not be opened: " + systemError(error));
    }
    if (::fcntl(file.get(), F_SETLEASE, F_WRLCK) != 0) {
      const int error = errno;
      if (error == EAGAIN) fail(CleanupFailure::busy, "a file is open or mapped in another process");
      fail(CleanupFailure::activityUnavailable, "the kernel gives no lease here: " + systemError(error));
    }
    leases.files_.push_back(std::move(file));
  }
  return leases;
}

bool CleanupLeases::covers(const CleanupIdentity& file) const { return leased_.contains(file); }

bool CleanupLeases::held() const {
  return files_.empty() || breaks.load(std::memory_order_relaxed) == breaksBefore_;
}

}  // namespace vesk
