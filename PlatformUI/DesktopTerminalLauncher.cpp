/*
 * Opens a script or program in the first terminal emulator that can be found and started.
 * commands() builds the candidate command lines, program() turns a terminal's name into an
 * executable path, and start() goes through the candidates in order. isAvailable() does the same
 * lookup without starting anything and keeps its answer, guarded by a mutex, together with the
 * folder times it was based on.
 */
#include "PlatformUI/DesktopTerminalLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/ChildProcessSpawn.h"
#include "Platform/Log.h"
#include "PlatformUI/ChildReaper.h"

namespace vesk {
namespace {

// Folders carry execute permission too, so the regular file test is needed. The error_code form
// makes an unreadable path count as false instead of throwing.
bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A missing folder reads as time zero, so its creation changes the stamp too.
timespec modificationTime(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return {};
  return status.st_mtim;
}

}  // namespace

DesktopTerminalLauncher::Dependencies DesktopTerminalLauncher::forThisMachine() {
  const char* terminal = std::getenv("TERMINAL");
  const char* path = std::getenv("PATH");
  // Only an unset PATH gets the default folders; one set to an empty string stays empty.
  return {terminal ? terminal : "", path ? path : "/usr/local/bin:/usr/bin:/bin"};
}

DesktopTerminalLauncher::DesktopTerminalLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

std::vector<std::vector<std::string>> DesktopTerminalLauncher::commands(const std::string& script,
                                                                        const std::string& terminalVariable) {
  return commands(std::vector<std::string>{script}, terminalVariable);
}

std::vector<std::vector<std::string>> DesktopTerminalLauncher::commands(const std::vector<std::string>& program,
                                                                        const std::string& terminalVariable) {
  // Takes the terminal's words by value and appends the program: {"konsole", "-e"} with {"/opt/my
  // tool", "x"} gives four separate arguments, so spaces need no quoting.
  auto with = [&](std::vector<std::string> command) {
    command.insert(command.end(), program.begin(), program.end());
    return command;
  };
  std::vector<std::vector<std::string>> commands;
  // A terminal named by the user is assumed to accept -e, as its own option is not known here.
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

// Returns true when `visit` stopped the walk, false when the folders ran out. For "/a::b:/c" it
// visits /a and /c: the empty part and the relative "b" are skipped. The last part has no colon,
// so substr() takes all that is left.
bool DesktopTerminalLauncher::forEachFolder(const std::function<bool(const std::filesystem::path&)>& visit) const {
  std::string_view folders = dependencies_.searchPath;
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (!folder.empty() && folder.front() == '/' && visit(std::filesystem::path(folder))) return true;
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
  }
  return false;
}

// $TERMINAL may name a path of its own; every name is looked up along the search path
// (absolute folders only).
std::optional<std::string> DesktopTerminalLauncher::program(const std::string& name) const {
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? std::optional(name) : std::nullopt;
  std::optional<std::string> found;
  forEachFolder([&](const std::filesystem::path& folder) {
    const auto candidate = folder / name;
    if (isExecutableFile(candidate)) found = candidate.string();
    // Stopping at the first hit gives earlier folders precedence, as in a shell.
    return found.has_value();
  });
  return found;
}

std::vector<timespec> DesktopTerminalLauncher::searchStamps() const {
  std::vector<timespec> stamps;
  forEachFolder([&](const std::filesystem::path& folder) {
    stamps.push_back(modificationTime(folder));
    // Never stops early, since a change in any of the folders can alter the answer.
    return false;
  });
  const std::string& terminal = dependencies_.terminalVariable;
  if (terminal.find('/') != std::string::npos) {
    stamps.push_back(modificationTime(std::filesystem::path(terminal).parent_path()));
  }
  return stamps;
}

bool DesktopTerminalLauncher::isAvailable() const {
  // The stamps are taken before the search. If a folder changes while the search runs, the older
  // stamp is stored, and the next call sees the difference and searches again.
  auto stamps = searchStamps();
  const std::lock_guard lock(availableMutex_);
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  if (available_ && std::equal(stamps.begin(), stamps.end(), availableStamps_.begin(), availableStamps_.end(), same)) {
    return *available_;
  }
  // Only the first word of each command is looked up, so an empty script does for this check.
  const auto candidates = commands(std::string(), dependencies_.terminalVariable);
  const bool found = std::any_of(candidates.begin(), candidates.end(),
                                 [this](const auto& command) { return program(command.front()).has_value(); });
  available_ = found;
  availableStamps_ = std::move(stamps);
  return found;
}

bool DesktopTerminalLauncher::run(const std::filesystem::path& script) {
  return start(commands(script.string(), dependencies_.terminalVariable));
}

bool DesktopTerminalLauncher::runProgram(const std::vector<std::string>& program, const std::filesystem::path& folder) {
  // Without a program the terminal would open with nothing to run.
  if (program.empty()) return false;
  return start(commands(program, dependencies_.terminalVariable), folder);
}

bool DesktopTerminalLauncher::start(const std::vector<std::vector<std::string>>& commands,
                                    const std::filesystem::path& folder) {
  // A terminal that is missing or fails to spawn gives way to the next one. True means that a
  // terminal was started, and says nothing about how the program inside it fared.
  for (const auto& command : commands) {
    const auto executable = program(command.front());
    if (!executable) continue;
    ChildProcessSpawn::Request request;
    request.executable = *executable;
    // The first word is left out because the resolved path in `executable` stands for it.
    request.arguments.assign(command.begin() + 1, command.end());
    request.detached = true;
    if (!folder.empty()) request.currentDirectory = folder;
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
