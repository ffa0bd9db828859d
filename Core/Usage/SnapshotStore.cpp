#include "Core/Usage/SnapshotStore.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/JsonFile.h"

namespace vesk::SnapshotStore {
namespace {

const Log& log() {
  static const Log instance("snapshot");
  return instance;
}

constexpr std::size_t kMaxFileBytes = 8u << 20;

}  // namespace

std::optional<std::filesystem::path> fileURL() {
  try {
    return Paths::sharedContainer() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<UsageSnapshot> load() {
  auto file = fileURL();
  if (!file) {
    log().error(std::string("App Group container ") + Paths::kContainerName + " is unavailable");
    return std::nullopt;
  }
  auto json = JsonFile::read(*file, kMaxFileBytes);
  if (!json) {
    if (!json.isMissing()) log().error("Snapshot load failed: the file " + json.failure().describe());
    return std::nullopt;
  }
  try {
    return json->get<UsageSnapshot>();
  } catch (const std::exception& error) {
    log().error(std::string("Snapshot load failed: ") + error.what());
    return std::nullopt;
  }
}

void save(const UsageSnapshot& snapshot) {
  auto file = fileURL();
  if (!file) {
    throw std::filesystem::filesystem_error("App Group container is unavailable",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  AtomicFile::write(*file, nlohmann::json(snapshot).dump());
}

}  // namespace vesk::SnapshotStore
