#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::PasswdFile {

// The home folder of `uid` in passwd(5) text; none when no well-formed line names that user
// or its home field is not an absolute path.
std::optional<std::string> homeIn(std::string_view text, uid_t uid);

// The same, read from `file`, the local user database. For programs that are linked statically
// and so cannot use the name service modules behind getpwuid.
std::optional<std::string> homeOf(uid_t uid, const std::filesystem::path& file = "/etc/passwd");

}  // namespace vesk::PasswdFile
