#pragma once
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Cleanup/CleanupIdentity.h"

// Reading a launch job description safely and stopping the job it describes in the user's GUI
// domain through launchctl, but only once the loaded job is proven to be the one of that very
// file running that very program. Linux has neither the job folders nor launchctl: the readers
// find nothing, and a stop fails with the launch error of the missing program.
namespace vesk::UninstallLaunchControl {

struct Job {
  std::string label;
  std::filesystem::path program;  // Program, else the first of ProgramArguments
};

// One run of launchctl: its exit status and its standard output and error together.
struct Run {
  int status = 0;
  std::string output;
};

inline constexpr const char* kLaunchctl = "/bin/launchctl";

// The job file `plist`: a regular file of this user (or of the superuser when allowed) with one
// link and 1 to 256 KiB, unchanged while it was read, with a valid Label and an absolute
// program. Throws UninstallError (unsafe, changed), a failure of the folder and stamp
// operations, a read error or PropertyList::Error.
Job read(const std::filesystem::path& plist, bool allowSystemOwner);

// Stops the job of `plist` in the user's GUI domain, returning normally also when it is not
// loaded. Throws UninstallError: changed when the file, its label or its program is no longer
// what the preview recorded; unsafe when the loaded job names another file or program;
// unavailable when launchctl fails, hangs or the job stays loaded; or the launch error.
void stop(const std::filesystem::path& plist, const std::string& label, const CleanupIdentity& expectedPlist,
          const CleanupIdentity& expectedExecutable, const std::filesystem::path& launchctl = kLaunchctl,
          std::stop_token cancel = {});

// 1 to 255 ASCII letters, digits, "." and "-", neither "." nor "..".
bool validLabel(std::string_view label);

// Runs launchctl through the process runner: 3 seconds at most, then its whole process group
// is ended (SIGTERM, SIGKILL a second later); output beyond 1 MiB, cancellation and the time
// limit are unavailable; a launch failure is passed on.
Run run(const std::filesystem::path& launchctl, const std::vector<std::string>& arguments, std::stop_token cancel = {});

// Whether one run of "print" says the job is not loaded.
bool missing(const Run& run, const std::string& label);

}  // namespace vesk::UninstallLaunchControl
