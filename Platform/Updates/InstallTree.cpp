/*
 * Checks that a folder holds working programs and copies such a tree. checkFiles looks only at
 * entries of "bin"; check begins with it and then runs each program, so nothing is started from a
 * tree that lacks one. copy recreates the tree entry by entry and throws at the first failure,
 * leaving what it has already written.
 */
#include "Platform/Updates/InstallTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "Platform/Folder.h"
#include "Platform/ProcessRunner.h"

namespace vesk::InstallTree {
namespace {

bool answersVersion(const std::filesystem::path& program, const std::string& expected, std::chrono::milliseconds limit,
                    std::stop_token stop) {
  try {
    ProcessRunner::Options options;
    options.timeLimit = limit;
    const auto output = ProcessRunner::run(program.string(), {"--version"}, options, stop);
    return output.status == 0 && output.data == expected;
  } catch (const std::exception&) {
    return false;  // could not start, or did not answer in time
  }
}

void copyEntries(const std::filesystem::path& from, const std::filesystem::path& to, int depth) {
  // Bounds the recursion: the root is depth 0, so a folder 64 levels down is still copied and one
  // at 65 throws.
  if (depth > 64) throw std::system_error(ELOOP, std::generic_category(), from.string());
  std::filesystem::create_directory(to, from);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    // The status of the entry itself is used, so a link to a folder is copied as a link and never
    // descended into.
    const auto status = entry.symlink_status();
    const auto target = to / entry.path().filename();
    if (std::filesystem::is_directory(status)) {
      copyEntries(entry.path(), target, depth + 1);
    } else if (std::filesystem::is_regular_file(status)) {
      std::filesystem::copy_file(entry.path(), target);
    } else if (std::filesystem::is_symlink(status)) {
      std::filesystem::copy_symlink(entry.path(), target);
    } else {
      throw std::system_error(EINVAL, std::generic_category(), entry.path().string());
    }
  }
  // The umask can strip bits when the folder is created: 0775 under umask 022 becomes 0755. This
  // sets the source's mode again.
  std::filesystem::permissions(to, std::filesystem::status(from).permissions());
}

}  // namespace

std::optional<Problem> checkFiles(const std::filesystem::path& folder) {
  auto bin = Folder::open(folder / "bin");
  if (!bin) return Problem::programMissing;
  for (const char* program : kPrograms) {
    const auto status = bin->entryStatus(program);
    if (!status) return Problem::programMissing;
    // The owner's execute bit decides: 0755 passes, 0644 is broken.
    if (!S_ISREG(status->st_mode) || (status->st_mode & S_IXUSR) == 0) return Problem::programBroken;
  }
  return std::nullopt;
}

std::optional<Problem> check(const std::filesystem::path& folder, std::string_view version,
                             std::chrono::milliseconds timeLimit, std::stop_token stop) {
  if (const auto problem = checkFiles(folder)) return problem;
  // The time limit is handed to each run anew, so the whole check can take several times
  // `timeLimit`.
  for (const char* program : kPrograms) {
    // The output must match to the byte: for version "1.2.0" that is the program's name, a space,
    // "1.2.0" and one newline.
    const std::string expected = std::string(program) + " " + std::string(version) + "\n";
    if (!answersVersion(folder / "bin" / program, expected, timeLimit, stop)) return Problem::programBroken;
  }
  return std::nullopt;
}

void copy(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // Looks at the destination without following a link, so even a dangling link counts as existing.
  // Without this test an existing folder would be accepted and the copy mixed into its contents.
  if (std::filesystem::exists(std::filesystem::symlink_status(destination)))
    throw std::system_error(EEXIST, std::generic_category(), destination.string());
  copyEntries(source, destination, 0);
}

}  // namespace vesk::InstallTree
