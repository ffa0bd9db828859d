#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

// One entry of a test update archive (libarchive's AE_IF* types).
struct ArchiveEntry {
  std::string path;
  mode_t type = 0100000;  // AE_IFREG
  std::string content;    // a file's bytes
  std::string link;       // a symbolic link's target
  std::string hardlink;   // a hard link's target
  mode_t permissions = 0644;
  std::optional<long long> declaredSize;  // a size header that lies
  // A sparse file: the (offset, length) of each stretch of data; `content` then holds the file
  // from its start up to the end of the last stretch, and `declaredSize` its whole size.
  std::vector<std::pair<long long, long long>> sparse;
};

// Writes a gzip-compressed pax tar of the entries, as a release build makes them.
void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries);

// A program that runs `body` with /bin/sh.
std::string programText(const std::string& body);
void writeProgram(const std::filesystem::path& file, const std::string& body);

// The three programs of an install folder answering "--version" with `version`, and a data
// file share/vesk/version holding it.
std::vector<ArchiveEntry> installEntries(const std::string& version);
void writeInstall(const std::filesystem::path& folder, const std::string& version);

}  // namespace vesk::test
