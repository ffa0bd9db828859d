#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Uninstall/UninstallInventory.h"
#include "Platform/Clock.h"
#include "Platform/PropertyList.h"
#include "Platform/Uninstall/CodeSignatures.h"
#include "Platform/Uninstall/UninstallStamp.h"
#include "Platform/UniqueFd.h"

namespace vesk {

// Lists the application bundles in the installation folders: every folder reached through its
// parent's descriptor without following a link, never leaving the root's volume, never
// descending into a bundle, within an entry budget shared by all roots, a listing depth and a
// time budget. Whatever it could not see becomes a notice. A value; safe to share.
//
// Linux answers: the roots are "/Applications" (absent on an ordinary Linux machine) and
// ~/Applications; files there (AppImages, scripts) are not bundles and are skipped. An
// Info.plist is outside input and is read through the bounded property-list reader. Bundles
// without a declared identifier are identified through CodeSignatures, which on Linux cannot
// create a code object, so their source is `unavailable`.
struct UninstallInventoryService {
  using UndeclaredIdentity = std::function<UninstallIdentitySource(const std::filesystem::path& application)>;

  std::vector<std::filesystem::path> roots;
  long long maximumEntries = 0;
  int maximumDepth = 0;  // the deepest level still listed, the root being 0
  std::chrono::nanoseconds timeLimit{0};
  std::function<Clock::Instant()> clock;  // the continuous clock
  UndeclaredIdentity undeclaredIdentity;

  // A negative time limit counts as zero, measured on `clock`; without `undeclaredIdentity` the
  // default probe over this machine's code signatures is used.
  UninstallInventoryService(std::vector<std::filesystem::path> roots, long long maximumEntries, int maximumDepth,
                            std::chrono::nanoseconds timeLimit, std::function<Clock::Instant()> clock,
                            UndeclaredIdentity undeclaredIdentity = {});
  // "/Applications" and the user's own Applications folder, 2000 entries, depth 2, 5 seconds
  // on `clock`.
  static UninstallInventoryService live(std::shared_ptr<const Clock> clock);

  // Throws CleanupCancelled when `stop` fires; every other problem is a notice.
  UninstallInventory scan(std::stop_token stop = {}) const;

  // Whether a string may serve as a bundle identifier or a preference domain.
  static bool validBundleIdentifier(std::string_view identifier);
  // The identity of a bundle that declares no identifier, from its signature.
  static UninstallIdentitySource undeclaredIdentityUnderPolicy(const CodeSignatures& signatures,
                                                               const std::filesystem::path& application);
  // Metadata text without control and format characters, cut to `limit` scalars, trimmed;
  // nothing when that leaves nothing.
  static std::optional<std::string> safeText(const std::optional<std::string>& text, std::size_t limit);

 private:
  struct Walk;
  UninstallInventory scanUnderPolicy(std::stop_token stop) const;
};

}  // namespace vesk
