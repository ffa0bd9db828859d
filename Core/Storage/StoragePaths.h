#pragma once
#include <filesystem>
#include <span>
#include <string>

#include "Platform/Storage/KnownAlias.h"

namespace vesk::StoragePaths {

// The path with "." and ".." resolved lexically and no trailing "/" (except "/" itself).
std::string standardized(const std::filesystem::path& path);

// The known-alias rule: a path equal to an alias's path, or below it, gets the alias's prefix
// in front; every other path is returned unchanged.
std::string canonical(const std::string& path, std::span<const KnownAlias> aliases = KnownAlias::thisSystem());

// `path` equals `anchor` or lies below it ("/" is the prefix of every absolute path).
bool isWithin(const std::string& path, const std::string& anchor);
// `path` lies strictly below `parent`.
bool isBelow(const std::string& path, const std::string& parent);
// Equal, or one inside the other.
bool overlaps(const std::string& first, const std::string& second);

}  // namespace vesk::StoragePaths
