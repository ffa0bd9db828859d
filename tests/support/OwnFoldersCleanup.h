#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "Core/Cleanup/CleanupService.h"

namespace vesk::test {

// This machine's cleanup functions over folders of the test's own: its temporary folder `tmp`
// below `root` is the one place looked at, with the production limits. Owners of caches never
// run; open files and the Trash stay the machine's until the test replaces them.
inline CleanupService ownFoldersCleanup(const std::filesystem::path& root, const std::filesystem::path& tmp,
                                        std::shared_ptr<MoveLock> moveLock) {
  CleanupService service = CleanupService::forThisMachine(std::move(moveLock));
  service.derivedData = root / "DerivedData";
  service.temporary = tmp;
  service.sharedTemporary = std::nullopt;
  service.cacheLayouts = {};
  service.logRoot = std::nullopt;
  service.anchors = {root};
  service.cacheApplicationIsRunning = [](const std::vector<std::string>&) { return false; };
  return service;
}

}  // namespace vesk::test
