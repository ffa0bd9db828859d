#pragma once
#include <filesystem>
#include <string>

namespace vesk::CleanupPathKey {

// The form in which the move lock compares paths: lexically standardized (no ".", "..", empty or
// trailing components; no link resolved), then folded so that case, accents and letter width do
// not tell two paths apart, in Unicode canonical composition.
std::string make(const std::filesystem::path& path);

// Equal, or one lies inside the other ("/a/b" and "/a/bc" do not overlap).
bool overlap(const std::string& a, const std::string& b);

// The lexically standardized path: what the move lock's update folders are compared in.
std::filesystem::path standardized(const std::filesystem::path& path);

}  // namespace vesk::CleanupPathKey
