#pragma once
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Cleanup/CleanupProjectMarker.h"
#include "Core/Cleanup/CleanupScan.h"
#include "Core/Cleanup/CleanupService.h"

namespace vesk {

// One run of CleanupService::scan: visits the analysis roots in order and decides every entry.
// Keeps nothing once it returns.
class CleanupAnalysis {
 public:
  CleanupAnalysis(const CleanupService& service, Dates::Date now, std::stop_token stop);
  CleanupScan run();

  // The age before which an item of the category counts as idle.
  static Dates::Date cutoff(CleanupCategory category, Dates::Date now);

 private:
  using Identities = CleanupService::Identities;

  void visitRoot(CleanupCategory category, const std::filesystem::path& root);
  void visitEntry(CleanupCategory category, const std::filesystem::path& root, int rootFd, const std::string& name,
                  bool offer, CleanupBudget& budget);
  // A staging folder of an interrupted cleanup becomes a recovery location; true when it was one.
  bool stagingCheck(int directory, const std::string& name, const std::filesystem::path& url);
  void listWithStagingCheck(const std::filesystem::path& folder, CleanupBudget& budget);
  void consider(const std::filesystem::path& url, CleanupCategory category, CleanupBudget& budget);
  void scanLogs(const std::filesystem::path& url, int depth, CleanupBudget& budget);
  void checkBudget(const CleanupBudget& budget) const;
  const CleanupCacheLayout* owningLayout(const std::filesystem::path& url) const;
  bool applicationRuns(const CleanupCacheLayout& layout);
  void addFailure(const std::filesystem::path& url, CleanupFailure failure);
  // Inside a catch: cancellation goes on; any other error leaves `url` out with the notice
  // that some files could not be read.
  void leaveOut(const std::filesystem::path& url);

  const CleanupService& service_;
  Dates::Date now_;
  std::stop_token stop_;
  Clock::Instant deadline_{};
  CleanupOpenFiles activeFiles_;
  std::optional<Identities> sharedIdentities_;
  std::map<std::vector<std::string>, bool> applicationStates_;
  std::map<CleanupCategory, std::set<CleanupIdentity>> visited_;
  std::vector<CleanupCandidate> candidates_;
  std::set<std::string> notices_;
  std::set<std::filesystem::path> recoveryLocations_;
  std::set<std::filesystem::path> incompleteLocations_;
};

}  // namespace vesk
