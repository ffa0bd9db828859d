#include "Platform/ProcRunningPrograms.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <system_error>

namespace vesk {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<pid_t> pidOf(const std::string& name) {
  pid_t pid = 0;
  const auto* end = name.data() + name.size();
  auto [at, error] = std::from_chars(name.data(), end, pid);
  if (error != std::errc() || at != end || pid <= 0) return std::nullopt;
  return pid;
}

bool runs(const std::filesystem::path& procDir, const std::filesystem::path& executable) {
  std::error_code error;
  std::string target = std::filesystem::read_symlink(procDir / "exe", error).string();
  if (error) return false;
  if (target.size() > kDeletedSuffix.size() && target.ends_with(kDeletedSuffix))
    target.resize(target.size() - kDeletedSuffix.size());
  return target == executable.string();
}

}  // namespace

ProcRunningPrograms::ProcRunningPrograms(std::filesystem::path procRoot) : procRoot_(std::move(procRoot)) {}

std::shared_ptr<ProcRunningPrograms> ProcRunningPrograms::forThisMachine() {
  return std::make_shared<ProcRunningPrograms>("/proc");
}

bool ProcRunningPrograms::isAvailable() const {
  std::error_code error;
  return std::filesystem::is_directory(procRoot_ / "self", error);
}

std::vector<pid_t> ProcRunningPrograms::processesRunning(const std::filesystem::path& executable) const {
  std::vector<pid_t> pids;
  std::error_code error;
  const pid_t self = getpid();
  for (const auto& entry : std::filesystem::directory_iterator(procRoot_, error)) {
    const auto pid = pidOf(entry.path().filename().string());
    if (!pid || *pid == self) continue;
    if (runs(entry.path(), executable)) pids.push_back(*pid);
  }
  return pids;
}

int ProcRunningPrograms::kill(const std::filesystem::path& executable) {
  if (executable.empty()) return 0;
  int signalled = 0;
  for (pid_t pid : processesRunning(executable)) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;  // gone already, or not ours to signal
    // Re-check now that the pid is pinned: it cannot be reused while the pidfd is open.
    if (runs(procRoot_ / std::to_string(pid), executable) &&
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
      ++signalled;
    close(pidfd);
  }
  return signalled;
}

}  // namespace vesk
