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

std::filesystem::path createTemporary(const std::filesystem::path& pattern) {
  std::string name = pattern.string();
  const UniqueFd made(::mkostemp(name.data(), O_CLOEXEC));
  if (!made) fail(errno, pattern.parent_path().string());
  return name;
}

}  // namespace vesk::UpdateFiles
