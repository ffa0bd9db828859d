#include "PlatformUI/DesktopTerminalLauncher.h"

#include <unistd.h>

#include <cstdlib>

#include "Platform/ChildProcessSpawn.h"
#include "Platform/Log.h"
#include "PlatformUI/ChildReaper.h"

namespace vesk {
namespace {

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

DesktopTerminalLauncher::Dependencies DesktopTerminalLauncher::forThisMachine() {
  const char* terminal = std::getenv("TERMINAL");
  const char* path = std::getenv("PATH");
  return {terminal ? terminal : "", path ? path : "/usr/local/bin:/usr/bin:/bin"};
}

DesktopTerminalLauncher::DesktopTerminalLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::vector<std::vector<std::string>> DesktopTerminalLauncher::commands(const std::string& script,
                                                                        const std::string& terminalVariable) {
  std::vector<std::vector<std::string>> commands;
  if (!terminalVariable.empty()) commands.push_back({terminalVariable, "-e", script});
  commands.push_back({"x-terminal-emulator", "-e", script});
  commands.push_back({"gnome-terminal", "--", script});
  commands.push_back({"konsole", "-e", script});
  commands.push_back({"xfce4-terminal", "-x", script});
  commands.push_back({"kitty", script});
  commands.push_back({"alacritty", "-e", script});
  commands.push_back({"foot", script});
  commands.push_back({"xterm", "-e", script});
  return commands;
}

// $TERMINAL may name a path of its own; every name is looked up along the search path
// (absolute folders only).
std::optional<std::string> DesktopTerminalLauncher::program(const std::string& name) const {
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? std::optional(name) : std::nullopt;
  std::string_view folders = dependencies_.searchPath;
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      const auto candidate = std::filesystem::path(folder) / name;
      if (isExecutableFile(candidate)) return candidate.string();
    }
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
  }
  return std::nullopt;
}

bool DesktopTerminalLauncher::isAvailable() const {
  for (const auto& command : commands({}, dependencies_.terminalVariable)) {
    if (program(command.front())) return true;
  }
  return false;
}

bool DesktopTerminalLauncher::run(const std::filesystem::path& script) {
  for (const auto& command : commands(script.string(), dependencies_.terminalVariable)) {
    const auto executable = program(command.front());
    if (!executable) continue;
    ChildProcessSpawn::Request request;
    request.executable = *executable;
    request.arguments.assign(command.begin() + 1, command.end());
    request.detached = true;
    try {
      ChildReaper::reapWhenDone(ChildProcessSpawn::spawn(request));
      return true;
    } catch (const std::exception& error) {
      Log("process").error(error.what());
    }
  }
  return false;
}

}  // namespace vesk
