/*
 * File steps for the updater, thin layers over system and std::filesystem calls. The two creating
 * functions fail on anything that already exists instead of reusing it, while saveCopy() replaces
 * an earlier file by way of a temporary one.
 */
#include "Platform/Updates/UpdateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vesk::UpdateFiles {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void makePrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) fail(errno, folder.string());
}

bool isWritableFolder(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

UniqueFd createExclusive(const std::filesystem::path& file) {
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) fail(errno, file.string());
  return out;
}

void removeTree(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void saveCopy(const std::filesystem::path& file, const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
  {
    // mkostemp() fills in the X's in place, hence data(). Only the name is needed afterwards, so
    // the descriptor closes with this block.
    const UniqueFd made(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!made) fail(errno, folder.string());
  }
  try {
    // overwrite_existing is needed because mkostemp() has already created the file.
    std::filesystem::copy_file(file, temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(temporary, std::filesystem::perms(0644));
    std::filesystem::rename(temporary, folder / name);
  } catch (...) {
    // The error_code overload keeps a failed cleanup from replacing the first exception.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace vesk::UpdateFiles
