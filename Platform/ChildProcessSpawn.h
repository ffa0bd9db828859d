#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UniqueFd.h"

// What ProcessRunner and ChildProcess share: starting a child in its own process group and
// reading its exit status. Internal to the platform layer.
namespace vesk::ChildProcessSpawn {

// A file descriptor closed with its owner.
using Fd = UniqueFd;

// A close-on-exec pipe: `read` and `write` ends. Throws ProcessRunner::LaunchError.
struct Pipe {
  Fd read;
  Fd write;
  static Pipe make();
};

struct Request {
  std::string executable;
  std::vector<std::string> arguments;                               // without the program name
  std::optional<std::map<std::string, std::string>> environment;    // none = inherit
  std::optional<std::filesystem::path> currentDirectory;            // none = inherit
  int standardInput = -1;   // the child's end; -1 = /dev/null
  int standardOutput = -1;  // the child's end; -1 = /dev/null
  int standardError = -1;   // the child's end; -1 = /dev/null
  bool ownProcessGroup = true;  // so termination reaches the child's whole tree
  // Started for the user (an application, a terminal window): it runs in a session of its own
  // and stays when the app ends. The caller still reaps it (ChildReaper).
  bool detached = false;
};

// Starts the child with default signal handling and an empty signal mask. Unless detached, the
// child gets SIGTERM when the thread that started it ends (also when the process is killed
// outright), so no child outlives its parent for long; start long-lived children from a thread
// that lives as long as they should. Throws ProcessRunner::LaunchError.
pid_t spawn(const Request& request);

// The exit code, or 128 + signal when a signal ended the child.
int decodeStatus(int raw);

}  // namespace vesk::ChildProcessSpawn
