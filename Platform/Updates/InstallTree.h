#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

// Vesk's self-contained install folder ($PREFIX/lib/vesk): its programs in bin/, its data in
// share/. An unpacked update is such a folder too, and is checked before it replaces one.
namespace vesk::InstallTree {

inline constexpr const char* kPrograms[] = {"vesk", "vesk-widgets", "vesk-hook"};

enum class Problem {
  programMissing,  // one of the three programs is not there
  programBroken,   // one is not a runnable file, or does not answer "--version" with the version
};

// Whether `folder` holds the three programs in bin/ as executable regular files (not links).
// None when all is well. Runs nothing, so it also works on a folder mounted noexec ($TMPDIR).
std::optional<Problem> checkFiles(const std::filesystem::path& folder);

// checkFiles(), and each program answers "--version" with "<program> <version>" within
// `timeLimit`. None when all is well.
std::optional<Problem> check(const std::filesystem::path& folder, std::string_view version,
                             std::chrono::milliseconds timeLimit, std::stop_token stop = {});

// Copies a tree of folders, regular files and links (as unpacked) to `destination`, which must
// not exist yet, keeping permission bits and links as they are. Throws std::system_error (also
// for any other kind of entry); a partial copy may be left.
void copy(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vesk::InstallTree
