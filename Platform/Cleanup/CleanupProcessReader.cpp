#include "Platform/Cleanup/CleanupProcessReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <utility>

#include "Platform/Cleanup/CleanupRingFiles.h"

namespace vesk {
namespace {

constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD

// The first version of the kernel's PIDFD_GET_INFO record (Linux 6.13), declared here because
// the system headers may predate it.
struct PidFdInfo {
  std::uint64_t mask = 0;
  std::uint64_t cgroupid = 0;
  std::uint32_t pid = 0, tgid = 0, ppid = 0, ruid = 0, rgid = 0, euid = 0, egid = 0, suid = 0, sgid = 0, fsuid = 0,
                fsgid = 0;
  std::int32_t exitCode = 0;
};
static_assert(sizeof(PidFdInfo) == 64);
constexpr unsigned long kPidFdGetInfo = _IOWR(0xFF, 11, PidFdInfo);
constexpr std::uint64_t kPidFdInfoCreds = 1u << 1;
constexpr long kPidFsMagic = 0x50494446;  // handles with their own, never reused, inode numbers

// A process's users through its handle; false with errno when the kernel does not tell them
// (ESRCH: the process has been reaped).
bool usersOf(int handle, PidFdInfo& info) {
  info.mask = kPidFdInfoCreds;
  if (::ioctl(handle, kPidFdGetInfo, &info) != 0) return false;
  if (info.mask & kPidFdInfoCreds) return true;
  errno = ENOTTY;
  return false;
}

// Whether the process has ended (a zombie included); nothing when the handle cannot tell.
std::optional<bool> hasEnded(int handle) {
  pollfd ended{handle, POLLIN, 0};
  if (::poll(&ended, 1, 0) < 0) return std::nullopt;
  return (ended.revents & POLLIN) != 0;
}

UniqueFd openHandle(std::int32_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// Handles kept from one listing to the next, at most: the rest of the application needs
// descriptors too.
constexpr std::size_t kKeptHandles = 512;

// A small /proc file; nothing when it cannot be opened (errno kept).
// A file the kernel writes as one record (stat, status, comm) is whole after a short read,
// which saves a read that would only find its end; others are read until their end.
enum class Records { one, many };
std::optional<std::string> readSmall(const std::filesystem::path& path, std::size_t limit = 1 << 16,
                                     Records records = Records::many) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return std::nullopt;
    }
    if (got == 0 || text.size() > limit) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (records == Records::one && static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  ::close(fd);
  return text;
}

template <typename T>
bool parseNumber(std::string_view text, T& value, int base = 10) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, base);
  return result.ec == std::errc() && result.ptr == end && !text.empty();
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t index = 0;
  while (index < text.size()) {
    while (index < text.size() && (text[index] == ' ' || text[index] == '\t')) ++index;
    const std::size_t start = index;
    while (index < text.size() && text[index] != ' ' && text[index] != '\t' && text[index] != '\n') ++index;
    if (index > start) result.push_back(text.substr(start, index - start));
    if (index < text.size() && text[index] == '\n') break;
  }
  return result;
}

// The fields of stat after the command name, which may itself hold spaces and parentheses.
std::optional<std::vector<std::string_view>> statFields(const std::string& stat) {
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  return words(std::string_view(stat).substr(close + 1));
}

// Start time and flags from stat; nothing when it does not parse.
struct StatFacts {
  std::string_view state;
  std::uint64_t threads = 0;
  std::uint64_t seconds = 0;
  std::uint64_t microseconds = 0;
  unsigned long flags = 0;
};

std::optional<StatFacts> statFacts(const std::string& stat) {
  const auto fields = statFields(stat);
  StatFacts facts;
  std::uint64_t ticks = 0;
  if (!fields || fields->size() < 20 || !parseNumber((*fields)[6], facts.flags) ||
      !parseNumber((*fields)[17], facts.threads) || !parseNumber((*fields)[19], ticks))
    return std::nullopt;
  static const std::uint64_t hertz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  if (hertz == 0) return std::nullopt;
  facts.state = (*fields)[0];
  facts.seconds = ticks / hertz;
  facts.microseconds = (ticks % hertz) * 1000000 / hertz;
  return facts;
}

struct StatusIds {
  std::uint32_t real = 0;
  std::uint32_t effective = 0;
};

std::optional<StatusIds> statusIds(const std::string& status) {
  const auto at = status.find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  const auto fields = words(std::string_view(status).substr(at + 5));
  StatusIds ids;
  if (fields.size() < 2 || !parseNumber(fields[0], ids.real) || !parseNumber(fields[1], ids.effective))
    return std::nullopt;
  return ids;
}

std::optional<CleanupIdentity> identityOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return CleanupIdentity{st.st_dev, st.st_ino};
}

// Calls `visit` with every number-named entry of a /proc folder (processes, or a process's
// threads); false with errno when the folder cannot be listed completely.
template <typename Visit>
bool forEachNumbered(const std::filesystem::path& folder, Visit visit) {
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (!entry) break;
    std::int32_t id = 0;
    if (parseNumber(std::string_view(entry->d_name), id) && id > 0) visit(id);
  }
  const int error = errno;
  ::closedir(directory);
  errno = error;
  return error == 0;
}

// The device of the kernel's anonymous inodes (eventfd, epoll, io_uring …), read from one of ours.
std::optional<dev_t> anonymousDevice() {
  static const std::optional<dev_t> device = []() -> std::optional<dev_t> {
    const UniqueFd probe(::eventfd(0, EFD_CLOEXEC));
    struct stat st {};
    if (!probe || ::fstat(probe.get(), &st) != 0) return std::nullopt;
    return st.st_dev;
  }();
  return device;
}

// Whether descriptor `name` of the fd folder `base` is an io_uring instance. Only an anonymous
// inode can be one, so the others (process handles among them) cost no second look: those on
// another device, or when that device is unknown, those with a file type.
bool isRing(int base, const char* name, const struct stat& target) {
  const auto anonymous = anonymousDevice();
  if (anonymous ? target.st_dev != *anonymous : (target.st_mode & S_IFMT) != 0) return false;
  constexpr std::string_view kRing = "anon_inode:[io_uring]";
  char link[64];
  const ssize_t length = ::readlinkat(base, name, link, sizeof link);
  return length > 0 && std::string_view(link, static_cast<std::size_t>(length)) == kRing;
}

// Adds what every descriptor of the fd folder `descriptors` (a process's or a thread's) holds,
// and the fdinfo path of each that is an io_uring instance; the errno of a failed listing, else 0.
int readDescriptors(const std::filesystem::path& descriptors, std::vector<CleanupIdentity>& identities,
                    std::vector<std::filesystem::path>& rings) {
  DIR* directory = ::opendir(descriptors.c_str());
  if (!directory) return errno;
  const int base = ::dirfd(directory);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // Follows the descriptor to what it holds; pipes and sockets have identities too, which is
    // harmless. One that closed meanwhile is simply gone.
    if (::fstatat(base, entry->d_name, &st, 0) != 0) continue;
    identities.push_back({st.st_dev, st.st_ino});
    if (isRing(base, entry->d_name, st)) rings.push_back(descriptors.parent_path() / "fdinfo" / entry->d_name);
  }
  const int error = errno;
  ::closedir(directory);
  return error;
}

// Whether thread `tid` shares `what` (KCMP_FILES: the descriptor table, KCMP_FS: working and
// root folders) with its process `pid`; nothing when the kernel does not say.
std::optional<bool> sharesWithProcess(std::int32_t pid, std::int32_t tid, int what) {
  const long order = ::syscall(SYS_kcmp, pid, tid, what, 0, 0);
  if (order < 0) return std::nullopt;
  return order == 0;
}

// What an io_uring's fdinfo may take: a few thousand queue entries and registered paths.
constexpr std::size_t kRingListing = std::size_t(1) << 24;

}  // namespace

std::filesystem::path CleanupProcessReader::path(std::int32_t pid, const char* entry) const {
  return proc_ / std::to_string(pid) / entry;
}

bool CleanupProcessReader::procIsOurs() const {
  if (proc_ != "/proc") return false;
  // The kernel's process calls speak this process's pid namespace; /proc must too.
  static const bool ours = [] {
    char link[32];
    const ssize_t length = ::readlink("/proc/self", link, sizeof link);
    return length > 0 && std::string_view(link, static_cast<std::size_t>(length)) == std::to_string(::getpid());
  }();
  return ours;
}

bool CleanupProcessReader::handlesWork() const {
  // Only a 64-bit kernel numbers handles without ever repeating a number.
  if (!procIsOurs() || sizeof(long) < 8) return false;
  static const bool works = [] {
    const UniqueFd self = openHandle(::getpid());
    PidFdInfo info;
    struct statfs volume {};
    return self && usersOf(self.get(), info) && info.pid == static_cast<std::uint32_t>(::getpid()) &&
           ::fstatfs(self.get(), &volume) == 0 && volume.f_type == kPidFsMagic;
  }();
  return works;
}

CleanupProcessReader::~CleanupProcessReader() = default;

std::optional<CleanupProcessReader::Probe> CleanupProcessReader::keptProbe(std::int32_t pid,
                                                                           std::optional<std::uint32_t> uid) const {
  const std::lock_guard guard(listedMutex_);
  const auto found = kept_.find(pid);
  if (found == kept_.end()) return std::nullopt;
  Probe result;
  PidFdInfo info;
  if (!usersOf(found->second.handle.get(), info)) {
    if (errno != ESRCH) return result;
    // That process has ended; the id may be another's by now.
    kept_.erase(found);
    return std::nullopt;
  }
  if (uid && info.euid != *uid) {
    result.kind = Probe::Kind::other;
    return result;
  }
  result.effective = info.euid;
  result.started = found->second.started;
  if (!uid) {
    const auto ended = hasEnded(found->second.handle.get());
    if (!ended) return result;
    if (*ended) {
      result.kind = Probe::Kind::gone;
      return result;
    }
  }
  result.kind = Probe::Kind::active;
  return result;
}

CleanupProcessReader::Probe CleanupProcessReader::probe(std::int32_t pid, std::optional<std::uint32_t> uid) const {
  Probe result;
  if (!handlesWork()) return result;
  // A handle kept from an earlier listing speaks for the same process, however its id is reused.
  if (const auto kept = keptProbe(pid, uid)) return *kept;
  UniqueFd handle = openHandle(pid);
  PidFdInfo info;
  if (!handle || !usersOf(handle.get(), info)) {
    if (errno == ESRCH) result.kind = Probe::Kind::gone;
    return result;
  }
  if (uid && info.euid != *uid) {
    result.kind = Probe::Kind::other;
    return result;
  }
  struct stat handleStat {};
  if (::fstat(handle.get(), &handleStat) != 0) return result;
  result.effective = info.euid;
  bool known = false;
  {
    const std::lock_guard guard(listedMutex_);
    if (const auto found = started_.find(pid); found != started_.end() && found->second.handle == handleStat.st_ino) {
      result.started = found->second;
      known = true;
    }
  }
  if (!known) {
    const auto stat = readSmall(path(pid, "stat"), 1 << 16, Records::one);
    const auto facts = stat ? statFacts(*stat) : std::nullopt;
    if (!facts) {
      result.kind = !stat && (errno == ENOENT || errno == ESRCH) ? Probe::Kind::gone : Probe::Kind::unreadable;
      return result;
    }
    result.started = {handleStat.st_ino, facts->seconds, facts->microseconds, (facts->flags & kKernelThread) != 0};
  }
  // Still running after stat was read, so it was this process's. An ended process (a zombie
  // included) is gone; a listing asks only about new ones, as an ended one maps nothing and
  // every state read afterwards asks.
  if (!known || !uid) {
    const auto ended = hasEnded(handle.get());
    if (!ended) return result;
    if (*ended) {
      result.kind = Probe::Kind::gone;
      return result;
    }
  }
  {
    const std::lock_guard guard(listedMutex_);
    if (!known) started_[pid] = result.started;
    if (kept_.size() < kKeptHandles) kept_.emplace(pid, Kept{std::move(handle), result.started});
  }
  result.kind = Probe::Kind::active;
  return result;
}

std::optional<std::vector<std::int32_t>> CleanupProcessReader::processIDs(std::uint32_t uid) const {
  std::vector<std::int32_t> result;
  std::map<std::int32_t, CleanupProcessState> read;
  std::set<std::int32_t> present;
  const bool listed = forEachNumbered(proc_, [&](std::int32_t pid) {
    present.insert(pid);
    const auto probed = probe(pid, uid);
    switch (probed.kind) {
      case Probe::Kind::other:
      case Probe::Kind::gone: return;  // ended meanwhile; the snapshots tell
      case Probe::Kind::unreadable: result.push_back(pid); return;  // kept, so the state check refuses
      case Probe::Kind::active:
        if (probed.started.kernelThread) return;
        result.push_back(pid);
        read.emplace(pid, CleanupProcessState::active({pid, probed.effective, probed.started.seconds,
                                                       probed.started.microseconds}));
        return;
      case Probe::Kind::unknown: break;
    }
    const auto status = readSmall(path(pid, "status"), 1 << 16, Records::one);
    if (!status) return;  // ended meanwhile; the snapshots tell
    const auto ids = statusIds(*status);
    if (ids && ids->effective != uid) return;
    // Only the user's processes cost a second read, for the kernel-thread flag.
    const auto stat = readSmall(path(pid, "stat"), 1 << 16, Records::one);
    if (!stat) return;
    const auto facts = statFacts(*stat);
    if (!ids || !facts) {
      result.push_back(pid);  // unreadable: keep it, so the state check refuses
      return;
    }
    if (facts->flags & kKernelThread) return;
    result.push_back(pid);
    read.emplace(pid, stateFrom(pid, *stat, *status));
  });
  const std::lock_guard guard(listedMutex_);
  listed_ = listed ? std::move(read) : std::map<std::int32_t, CleanupProcessState>();
  std::erase_if(started_, [&](const auto& entry) { return !present.contains(entry.first); });
  std::erase_if(kept_, [&](const auto& entry) { return !present.contains(entry.first); });
  if (!listed) return std::nullopt;
  return result;
}

CleanupProcessState CleanupProcessReader::state(std::int32_t pid) const {
  if (pid <= 0) return CleanupProcessState::unavailable();
  {
    const std::lock_guard guard(listedMutex_);
    if (const auto found = listed_.find(pid); found != listed_.end()) {
      const auto once = found->second;
      listed_.erase(found);
      return once;
    }
  }
  const auto probed = probe(pid, std::nullopt);
  switch (probed.kind) {
    case Probe::Kind::active:
      return CleanupProcessState::active({pid, probed.effective, probed.started.seconds, probed.started.microseconds});
    case Probe::Kind::gone: return CleanupProcessState::gone();
    case Probe::Kind::other:
    case Probe::Kind::unreadable: return CleanupProcessState::unavailable();
    case Probe::Kind::unknown: break;
  }
  return textState(pid);
}

CleanupProcessState CleanupProcessReader::textState(std::int32_t pid) const {
  const auto stat = readSmall(path(pid, "stat"), 1 << 16, Records::one);
  if (!stat) return errno == ENOENT || errno == ESRCH ? CleanupProcessState::gone() : CleanupProcessState::unavailable();
  const auto status = readSmall(path(pid, "status"), 1 << 16, Records::one);
  if (!status) return errno == ENOENT || errno == ESRCH ? CleanupProcessState::gone() : CleanupProcessState::unavailable();
  return stateFrom(pid, *stat, *status);
}

CleanupProcessState CleanupProcessReader::stateFrom(std::int32_t pid, const std::string& stat,
                                                    const std::string& status) const {
  const auto facts = statFacts(stat);
  const auto ids = statusIds(status);
  if (!facts || !ids) return CleanupProcessState::unavailable();
  // A zombie whose other threads still run is a running process that holds files: its main
  // thread has merely ended.
  if ((facts->state == "Z" && facts->threads <= 1) || facts->state == "X") return CleanupProcessState::gone();
  return CleanupProcessState::active({pid, ids->effective, facts->seconds, facts->microseconds});
}

CleanupProcessFiles CleanupProcessReader::files(std::int32_t pid) const {
  CleanupProcessFiles result;
  // The name is read only for the refusal it goes into.
  const auto failed = [&](int error) {
    result.kind = error == ENOENT || error == ESRCH ? CleanupProcessFiles::Kind::gone
                                                    : CleanupProcessFiles::Kind::unreadable;
    if (result.kind == CleanupProcessFiles::Kind::unreadable) result.name = commandName(pid);
    return result;
  };
  std::vector<std::filesystem::path> rings;
  if (const int error = readDescriptors(path(pid, "fd"), result.identities, rings)) return failed(error);
  for (const char* entry : {"cwd", "root", "exe"})
    if (const auto identity = identityOf(path(pid, entry))) result.identities.push_back(*identity);
  if (const int error = readThreads(pid, result.identities, rings)) return failed(error);
  for (const auto& ring : rings) {
    if (readRing(pid, ring, result.identities)) continue;
    result.kind = CleanupProcessFiles::Kind::hiddenRegisteredFiles;
    result.name = commandName(pid);
    return result;
  }
  result.kind = CleanupProcessFiles::Kind::read;
  return result;
}

int CleanupProcessReader::readThreads(std::int32_t pid, std::vector<CleanupIdentity>& identities,
                                      std::vector<std::filesystem::path>& rings) const {
  const auto tasks = path(pid, "task");
  struct stat folder {};
  // A process gone meanwhile: the snapshots tell.
  if (::stat(tasks.c_str(), &folder) != 0) return errno == ENOENT ? 0 : errno;
  // The kernel counts a process's threads in its task folder's links, plus two; a process with
  // one thread has nothing more to show.
  if (folder.st_nlink == 3) return 0;
  const bool comparable = procIsOurs();
  int failure = 0;
  const bool listed = forEachNumbered(tasks, [&](std::int32_t tid) {
    if (tid == pid || failure != 0) return;
    const auto thread = [&] { return tasks / std::to_string(tid); };
    if (!comparable || !sharesWithProcess(pid, tid, KCMP_FILES).value_or(false)) {
      const int error = readDescriptors(thread() / "fd", identities, rings);
      // A thread that ended meanwhile held nothing more.
      if (error != 0 && error != ENOENT && error != ESRCH) failure = error;
    }
    if (!comparable || !sharesWithProcess(pid, tid, KCMP_FS).value_or(false))
      for (const char* entry : {"cwd", "root"})
        if (const auto identity = identityOf(thread() / entry)) identities.push_back(*identity);
  });
  if (!listed && failure == 0) return errno == ENOENT ? 0 : errno;
  return failure;
}

bool CleanupProcessReader::readRing(std::int32_t pid, const std::filesystem::path& fdinfo,
                                    std::vector<CleanupIdentity>& identities) const {
  // The kernel writes each registered file's path from our root. A file on a mount of another
  // mount namespace (a sandboxed program's) gets a path that may name another file here.
  const auto theirs = identityOf(path(pid, "ns/mnt"));
  if (!theirs || theirs != identityOf(proc_ / "self/ns/mnt")) return false;
  // The kernel lists them only while the ring is not busy: a few tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto text = readSmall(fdinfo, kRingListing);
    if (!text || text->size() > kRingListing) return false;
    const auto paths = CleanupRingFiles::registeredPaths(*text);
    if (!paths) continue;
    for (const auto& registered : *paths) {
      struct stat st {};
      if (::lstat(registered.c_str(), &st) == 0) {
        identities.push_back({st.st_dev, st.st_ino});
        continue;
      }
      // A removed file lies in no folder.
      if (errno == ENOENT && registered.ends_with(" (deleted)")) continue;
      return false;
    }
    return true;
  }
  return false;
}

CleanupMappedRegions CleanupProcessReader::regions(std::int32_t pid) const {
  CleanupMappedRegions result;
  const auto text = readSmall(path(pid, "maps"), std::size_t(1) << 30);
  if (!text) {
    result.kind = errno == ENOENT || errno == ESRCH ? CleanupMappedRegions::Kind::gone
                                                    : CleanupMappedRegions::Kind::unavailable;
    return result;
  }
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    // start-end perms offset major:minor inode [path]
    const auto fields = words(line);
    const auto dash = fields.empty() ? std::string_view::npos : fields[0].find('-');
    const auto colon = fields.size() < 5 ? std::string_view::npos : fields[3].find(':');
    std::uint64_t start = 0, stop = 0, inode = 0;
    unsigned major = 0, minor = 0;
    if (dash == std::string_view::npos || colon == std::string_view::npos ||
        !parseNumber(fields[0].substr(0, dash), start, 16) || !parseNumber(fields[0].substr(dash + 1), stop, 16) ||
        !parseNumber(fields[3].substr(0, colon), major, 16) || !parseNumber(fields[3].substr(colon + 1), minor, 16) ||
        !parseNumber(fields[4], inode)) {
      result.kind = CleanupMappedRegions::Kind::unavailable;
      result.regions.clear();
      return result;
    }
    CleanupMappedRegions::Region region{start, stop >= start ? stop - start : 0, std::nullopt};
    if (inode != 0) region.identity = CleanupIdentity{makedev(major, minor), inode};
    result.regions.push_back(region);
  }
  result.kind = CleanupMappedRegions::Kind::listed;
  return result;
}

std::optional<std::string> CleanupProcessReader::executableName(std::int32_t pid) const {
  char buffer[4096];
  const auto exe = path(pid, "exe");
  const ssize_t length = ::readlink(exe.c_str(), buffer, sizeof buffer - 1);
  if (length > 0) {
    std::string target(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return std::filesystem::path(target).filename().string();
  }
  const auto commandLine = readSmall(path(pid, "cmdline"));
  if (!commandLine || commandLine->empty()) return std::nullopt;
  const std::string first = commandLine->substr(0, commandLine->find('\0'));
  const auto word = first.substr(0, first.find(' '));
  if (word.empty()) return std::nullopt;
  return std::filesystem::path(word).filename().string();
}

std::optional<std::vector<std::string>> CleanupProcessReader::allExecutableNames() const {
  std::vector<std::string> result;
  const bool listed = forEachNumbered(proc_, [&](std::int32_t pid) {
    if (auto name = executableName(pid)) result.push_back(std::move(*name));
  });
  if (!listed || result.empty()) return std::nullopt;
  return result;
}

std::string CleanupProcessReader::commandName(std::int32_t pid) const {
  auto comm = readSmall(path(pid, "comm"), 1 << 16, Records::one).value_or("");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace vesk
