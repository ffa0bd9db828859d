#include "App/Agents/ClaudeSignInLauncher.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "Core/Agents/AgentDetection.h"
#include "Core/Sessions/HookConfig.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

extern char** environ;

namespace vesk::ClaudeSignInLauncher {
namespace fs = std::filesystem;

std::string scriptText(const std::string& claudePath) {
  return "#!/bin/sh\nclear\nexec " + HookConfig::shellQuoted(claudePath) + " auth login\n";
}

std::vector<std::vector<std::string>> terminalCommands(const std::string& script, const char* terminalVariable) {
  std::vector<std::vector<std::string>> commands;
  if (terminalVariable && *terminalVariable) commands.push_back({terminalVariable, "-e", script});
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

fs::path writeScript(const std::string& claudePath, const fs::path& temporaryRoot) {
  std::string folder = (temporaryRoot / "vesk-claude-sign-in.XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    throw std::system_error(errno, std::generic_category(), "cannot create a folder in " + temporaryRoot.string());
  }
  const fs::path script = fs::path(folder) / kScriptName;
  AtomicFile::write(script, scriptText(claudePath), 0700);
  return script;
}

pid_t startTerminal(const fs::path& script, const char* terminalVariable, const std::string& searchPath) {
  const auto folders = AgentDetection::searchFolders(searchPath);
  for (const auto& command : terminalCommands(script.string(), terminalVariable)) {
    // $TERMINAL may name a path of its own; every other name is looked up in the search path.
    std::vector<std::string> candidates;
    if (command[0].find('/') != std::string::npos) candidates.push_back(command[0]);
    for (const auto& folder : folders) candidates.push_back(folder + "/" + command[0]);
    const auto program = AgentDetection::firstExecutable(candidates);
    if (!program) continue;
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program->c_str(), nullptr, nullptr, argv.data(), environ) == 0) return pid;
  }
  throw std::runtime_error("No terminal emulator was found.");
}

void open() {
  const Log log("claude");
  const auto claude = AgentDetection::claudeCLIExecutable(Paths::home());
  if (!claude) return;
  fs::path script;
  try {
    const char* temporary = std::getenv("TMPDIR");
    script = writeScript(*claude, temporary && *temporary == '/' ? fs::path(temporary) : fs::path("/tmp"));
  } catch (const std::exception& error) {
    log.error(std::string("Claude sign-in script write failed: ") + error.what());
    return;
  }
  try {
    const pid_t terminal = startTerminal(script, std::getenv("TERMINAL"), AgentDetection::searchPath());
    // Some terminals stay in the foreground until their window closes; reap them off the UI thread.
    std::thread([terminal] {
      int status = 0;
      while (::waitpid(terminal, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::exception& error) {
    log.error(std::string("Opening Claude sign-in in a terminal failed: ") + error.what());
  }
}

}  // namespace vesk::ClaudeSignInLauncher
