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
  return commands(std::vector<std::string>{script}, terminalVariable);
}

std::vector<std::vector<std::string>> DesktopTerminalLauncher::commands(const std::vector<std::string>& program,
                                                                        const std::string& terminalVariable) {
  auto with = [&](std::vector<std::string> command) {
    command.insert(command.end(), program.begin(), program.end());
    return command;
  };
  std::vector<std::vector<std::string>> commands;
  if (!terminalVariable.empty()) commands.push_back(with({terminalVariable, "-e"}));
  commands.push_back(with({"x-terminal-emulator", "-e"}));
  commands.push_back(with({"gnome-terminal", "--"}));
  commands.push_back(with({"konsole", "-e"}));
  commands.push_back(with({"xfce4-terminal", "-x"}));
  commands.push_back(with({"kitty"}));
  commands.push_back(with({"alacritty", "-e"}));
  commands.push_back(with({"foot"}));
  commands.push_back(with({"xterm", "-e"}));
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
  for (const auto& command : commands(std::string(), dependencies_.terminalVariable)) {
    if (program(command.front())) return true;
  }
  return false;
}

bool DesktopTerminalLauncher::run(const std::filesystem::path& script) {
  return start(commands(script.string(), dependencies_.terminalVariable));
}

bool DesktopTerminalLauncher::runProgram(const std::vector<std::string>& program) {
  if (program.empty()) return false;
  return start(commands(program, dependencies_.terminalVariable));
}

bool DesktopTerminalLauncher::start(const std::vector<std::vector<std::string>>& commands) {
  for (const auto& command : commands) {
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
