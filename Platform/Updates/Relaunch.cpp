/*
 * Builds a shell wait loop and spawns it detached, with the process id and program as arguments.
 */
#include "Platform/Updates/Relaunch.h"

#include <string>

#include "Platform/ChildProcessSpawn.h"

namespace vesk::Relaunch {

std::string script() {
  return "while kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done\n"
         "exec \"$2\"";
}

pid_t start(pid_t pid, const std::filesystem::path& program) {
  ChildProcessSpawn::Request request;
  request.executable = "/bin/sh";
  // "vesk-relaunch" fills $0, so the id becomes $1 and the path $2.
  request.arguments = {"-c", script(), "vesk-relaunch", std::to_string(pid), program.string()};
  request.detached = true;
  return ChildProcessSpawn::spawn(request);
}

}  // namespace vesk::Relaunch
