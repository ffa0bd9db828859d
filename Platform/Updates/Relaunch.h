#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

// Starting the new version once the old one has ended.
namespace vesk::Relaunch {

// The script /bin/sh runs as "vesk-relaunch": waits, testing every 0.2 seconds, until process
// $1 no longer exists, then runs program $2. The values reach it only as positional
// parameters, never inside its text; it never ends a process.
std::string script();

// Starts the script through the one child-process spawner, in a session of its own so that it
// outlives this process, for `pid` and `program`. Not waited for. Throws
// ProcessRunner::LaunchError when it cannot be started.
pid_t start(pid_t pid, const std::filesystem::path& program);

}  // namespace vesk::Relaunch
