#pragma once
#include <functional>
#include <optional>
#include <set>
#include <stop_token>

#include "Core/Cleanup/CleanupResult.h"
#include "Core/Cleanup/CleanupScan.h"
#include "Core/Cleanup/CleanupService.h"

namespace vesk {

// One run of CleanupService::clean: re-proves every chosen candidate, moves it with one
// exclusive rename into a private staging folder beside it, proves it again there and only then
// hands it to the Trash with its real original path. What cannot be proven stays in place; what
// cannot be put back is reported with where it lies.
class CleanupMove {
 public:
  CleanupMove(const CleanupService& service, std::stop_token stop);
  CleanupResult clean(const CleanupScan& scan, const std::set<Uuid>& selectedIDs, std::optional<Dates::Date> now);

  // A preview may be used from 0 to 900 seconds after its analysis.
  static bool isCurrent(Dates::Date createdAt, Dates::Date now);

 private:
  // Returns where the item went in the Trash.
  std::filesystem::path moveValidated(const CleanupCandidate& candidate, Dates::Date previewCreatedAt,
                                      const std::function<Dates::Date()>& currentTime);
  bool isAllowed(const CleanupCandidate& candidate) const;
  bool cacheIsRunning(const CleanupCandidate& candidate) const;

  const CleanupService& service_;
  std::stop_token stop_;
};

}  // namespace vesk
