/*
 * Compares and rewrites paths purely as text without touching the disk, so both sides of a
 * comparison should already be standardized.
 */
#include "Core/Storage/StoragePaths.h"

namespace vesk {

std::string StoragePaths::standardized(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string StoragePaths::canonical(const std::string& path, std::span<const KnownAlias> aliases) {
  for (const KnownAlias& alias : aliases) {
    // The first matching alias wins and returns at once, so prefixes are not stacked.
    if (path == alias.path || isBelow(path, std::string(alias.path))) return std::string(alias.prefix) + path;
  }
  return path;
}

bool StoragePaths::isBelow(const std::string& path, const std::string& parent) {
  if (parent == "/") return path.size() > 1 && path.front() == '/';
  // The separator check keeps "/a/bc" from counting as below "/a/b": the character at index 4 is
  // "c", not "/".
  return path.size() > parent.size() + 1 && path.starts_with(parent) && path[parent.size()] == '/';
}

bool StoragePaths::isWithin(const std::string& path, const std::string& anchor) {
  return path == anchor || isBelow(path, anchor);
}

bool StoragePaths::overlaps(const std::string& first, const std::string& second) {
  return isWithin(first, second) || isWithin(second, first);
}

}  // namespace vesk
