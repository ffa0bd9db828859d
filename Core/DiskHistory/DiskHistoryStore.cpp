#include "Core/DiskHistory/DiskHistoryStore.h"

#include "Core/DiskHistory/DiskHistoryCoding.h"
#include "Core/Storage/StoragePaths.h"
#include "Platform/Clock.h"
#include "Platform/DiskHistory/DiskHistoryFile.h"
#include "Platform/Paths.h"

namespace vesk {
namespace {

[[noreturn]] void fail(DiskHistoryStoreFailure failure) { throw DiskHistoryStoreError(failure); }

// The file behind `url`: an absolute path whose last component is a plain name. Known aliases
// are rewritten as the walks rewrite them (none on Linux: /tmp and /var stay where they are).
DiskHistoryFile fileAt(const std::filesystem::path& url) {
  const std::string path = StoragePaths::standardized(url);
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) fail(DiskHistoryStoreFailure::unsafeLocation);
  const std::filesystem::path standardized(path);
  const std::string name = standardized.filename().string();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    fail(DiskHistoryStoreFailure::unsafeLocation);
  const std::string folder = StoragePaths::canonical(standardized.parent_path().string());
  return DiskHistoryFile(folder, name, [] { return SystemClock().continuous(); });
}

}  // namespace

DiskHistoryStore::DiskHistoryStore(std::filesystem::path url) : url_(std::move(url)) {}

std::filesystem::path DiskHistoryStore::livePath() {
  // The data folder is trusted as the user configured it, so a data home reached through a link
  // (a home under /var/home, a folder kept on another disk) is resolved once here; from it down
  // to the archive no link is followed.
  return Paths::canonical(Paths::dataHome()).value_or(Paths::dataHome()) / "Vesk" / "disk-history.json";
}

DiskHistoryStoreArchive DiskHistoryStore::readArchive(double now) const {
  const auto contents = fileAt(url_).read();
  if (!contents) return {};
  DiskHistoryState decoded;
  try {
    decoded = DiskHistoryCoding::decode(contents->bytes);
  } catch (const DiskHistoryCoding::UnsupportedSchema&) {
    fail(DiskHistoryStoreFailure::unsupportedVersion);
  } catch (const DiskHistoryCoding::DecodeError&) {
    fail(DiskHistoryStoreFailure::invalidData);
  }
  DiskHistoryStoreArchive archive;
  archive.state = decoded;
  archive.state.normalize(now);
  archive.wasPruned = !(archive.state == decoded);
  archive.revision = contents->revision;
  return archive;
}

DiskHistoryStoreRevision DiskHistoryStore::save(const DiskHistoryState& state,
                                                const DiskHistoryStoreExpectation& expected) const {
  if (state.schemaVersion != DiskHistoryState::kSchemaVersion) fail(DiskHistoryStoreFailure::unsupportedVersion);
  const std::string bytes = DiskHistoryCoding::encode(state);
  if (bytes.size() > DiskHistoryFile::kMaximumBytes) fail(DiskHistoryStoreFailure::oversized);
  return fileAt(url_).write(bytes, expected);
}

}  // namespace vesk
