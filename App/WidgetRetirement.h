#pragma once
#include <filesystem>
#include <sys/types.h>
#include <vector>

namespace vesk {

// Ends widget-host processes left running by an older build, so the desktop starts the new one.
namespace WidgetRetirement {

// The pids under `procRoot` whose executable is `executable` — also when that file was
// replaced or deleted since the process started (the kernel then appends " (deleted)").
std::vector<pid_t> matchingProcesses(const std::filesystem::path& executable,
                                     const std::filesystem::path& procRoot = "/proc");

// Sends SIGKILL to each process whose executable is verified to be `executable`. Each process
// is pinned with a pidfd before its executable is checked, so a recycled pid is never hit.
// Returns how many were signalled; failures are not reported.
int retire(const std::filesystem::path& executable);

}  // namespace WidgetRetirement
}  // namespace vesk
