#include "Platform/ProcRunningPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace vesk {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool runs(const std::filesystem::path& procDir, const std::filesystem::path& executable) {
  std::error_code error;
  std::string target = std::filesystem::read_symlink(procDir / "exe", error).string();
  if (error) return false;
  if (target.size() > kDeletedSuffix.size() && target.ends_with(kDeletedSuffix))
    target.resize(target.size() - kDeletedSuffix.size());
  return target == executable.string();
}

// The kernel gives /proc/<pid> the process's effective user (root while it is not dumpable,
// which is then not ours either).
bool runsAsThisUser(const std::filesystem::path& procDir) {
  struct stat status{};
  return ::stat(procDir.c_str(), &status) == 0 && status.st_uid == ::getuid();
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

std::optional<ProcessHandle> ProcRunningPrograms::pin(pid_t pid, const std::filesystem::path& executable) const {
  if (pid <= 0 || pid == ::getpid() || executable.empty()) return std::nullopt;
  auto handle = ProcessHandle::open(pid);
  if (!handle) return std::nullopt;
  const auto procDir = procRoot_ / std::to_string(pid);
  if (!runs(procDir, executable) || !runsAsThisUser(procDir)) return std::nullopt;
  // Had it ended during the checks, they may have read a later process with the same pid.
  if (!handle->isRunning()) return std::nullopt;
  return handle;
}

}  // namespace vesk
