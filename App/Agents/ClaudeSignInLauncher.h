#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Starts Claude Code's sign-in ("claude auth login") in the desktop's terminal emulator. The
// command runs from a small /bin/sh script in a private temporary folder, so no outside text is
// ever parsed by a shell: the script quotes the path, and the terminal gets it as one argument.
namespace vesk::ClaudeSignInLauncher {

inline constexpr const char* kScriptName = "claude-sign-in.command";

std::string scriptText(const std::string& claudePath);

// The terminal command lines to try, in order: $TERMINAL, x-terminal-emulator, then common
// emulators, each with its own way of taking a program to run.
std::vector<std::vector<std::string>> terminalCommands(const std::string& script, const char* terminalVariable);

// Writes the script into a new private folder below `temporaryRoot`; throws std::system_error.
std::filesystem::path writeScript(const std::string& claudePath, const std::filesystem::path& temporaryRoot);

// Starts the first terminal found in `searchPath` on the script; the caller reaps the child.
// Throws std::runtime_error when none can be started.
pid_t startTerminal(const std::filesystem::path& script, const char* terminalVariable, const std::string& searchPath);

// Does nothing without a Claude command-line tool; failures are only logged.
void open();

}  // namespace vesk::ClaudeSignInLauncher
