/*
 * Works out which identifiers an application can claim as its own, and whether another application
 * in the inventory claims one of them too. The claim rests on a fully validated main signature
 * whose identifier equals the declared one; fixed helper names and the identifiers of code nested
 * in the bundle are then added. The ownership check compares such a set, ignoring case, with the
 * identity of each other application, and treats an unknown identity as a conflict.
 */
#include <algorithm>
#include <array>
#include <limits>

#include "Core/Uninstall/UninstallService.h"
#include "Core/Text/TextCase.h"
#include "Platform/Cleanup/CleanupFiles.h"
#include "Platform/Paths.h"
#include "Platform/Uninstall/UninstallFiles.h"

namespace vesk {
namespace {

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

// The empty suffix puts the main identifier itself into the set. For org.example.app, the last
// entry gives org.example.app.helper.GPU.
constexpr std::array<std::string_view, 5> kHelperSuffixes = {"", ".helper", ".helper.Renderer", ".helper.Plugin",
                                                             ".helper.GPU"};
constexpr std::array<std::string_view, 6> kNestedCode = {"Contents/Frameworks", "Contents/XPCServices",
                                                         "Contents/PlugIns",    "Contents/Library/LoginItems",
                                                         "Contents/Helpers",    "Contents/MacOS"};
// Applies to each nested folder separately, because every listing starts with a fresh budget.
constexpr long long kMaximumNestedEntries = 200;

bool bundleExtension(const std::filesystem::path& name) {
  const auto extension = name.extension();
  return extension == ".app" || extension == ".xpc" || extension == ".appex";
}

// The entries of one nested-code folder, links with a bundle extension followed (they must stay
// inside the bundle), other links passed over.
std::vector<std::filesystem::path> nestedCode(const UninstallApplication& application, const std::filesystem::path& folder,
                                              const Clock& clock) {
  UniqueFd descriptor;
  try {
    descriptor = UninstallFiles::openDirectory(folder);
  } catch (const UninstallError& error) {
    // A bundle need not have every nested folder, so a missing one simply contributes nothing;
    // other failures end the lookup.
    if (error.failure() == UninstallFailure::missing) return {};
    throw;
  }
  CleanupBudget budget = UninstallService::listingBudget(kMaximumNestedEntries, clock, {});
  std::vector<std::string> names;
  try {
    names = CleanupFiles::names(descriptor.get(), budget);
  } catch (const CleanupError& error) {
    // Exceeding the budget fails instead of returning a partial list, which could leave out an
    // identifier that another application shares.
    fail(error.failure() == CleanupFailure::limit ? UninstallFailure::incomplete : UninstallFailure::unavailable);
  }
  std::vector<std::filesystem::path> code;
  for (const std::string& name : names) {
    bool link = false;
    try {
      link = CleanupFiles::stamp(descriptor.get(), name).isSymbolicLink();
    } catch (const CleanupError&) {
    }
    const std::filesystem::path entry = folder / name;
    if (!link) {
      code.push_back(entry);
      continue;
    }
    if (!bundleExtension(name)) continue;
    const auto target = Paths::weaklyCanonical(entry);
    // One link leading outside the bundle fails the whole lookup, not just that entry.
    if (!target || !UninstallFiles::descendant(*target, application.url)) fail(UninstallFailure::vendor);
    // The resolved target is kept rather than the link, so the signature is read from the path
    // that was just checked.
    code.push_back(*target);
  }
  return code;
}

}  // namespace

std::vector<std::string> UninstallService::signedOwnerIdentifiers(const UninstallApplication& application,
                                                                  const CodeSignatures& signatures,
                                                                  const Clock& clock) {
  {
    // Confirms that the path still holds the bundle found by the scan before its signature is
    // trusted to speak for it. The inner scope closes the folder again before the signature work.
    const UniqueFd parent = UninstallFiles::openDirectory(UninstallFiles::parentOf(application.url));
    if (UninstallFiles::stamp(parent.get(), UninstallFiles::lastComponent(application.url)).identity !=
        application.identity)
      fail(UninstallFailure::changed);
  }
  const auto main = signatures.examine(application.url, CodeSignatures::Validation::full);
  if (main.status != CodeSignatures::Status::valid || !main.identifier) fail(UninstallFailure::unsafe);
  if (*main.identifier != application.bundleIdentifier) fail(UninstallFailure::unsafe);

  // The set drops duplicates, such as a helper found both by suffix and by its signature, and
  // gives the result a sorted order.
  std::set<std::string> identifiers;
  for (const std::string_view suffix : kHelperSuffixes) identifiers.insert(*main.identifier + std::string(suffix));
  for (const std::string_view folder : kNestedCode) {
    for (const auto& code : nestedCode(application, application.url / folder, clock)) {
      // Nested code is only asked for its identifier, never validated.
      const auto nested = signatures.examine(code, CodeSignatures::Validation::none);
      // Nested code without a readable identifier is passed over and does not fail the lookup.
      if (nested.status == CodeSignatures::Status::valid && nested.identifier) identifiers.insert(*nested.identifier);
    }
  }
  return {identifiers.begin(), identifiers.end()};
}

bool UninstallService::otherOwner(const UninstallInventory& inventory, const UninstallApplication& application,
                                  const std::set<std::string>& identifiers) {
  std::set<std::string> lowered;
  for (const auto& identifier : identifiers) lowered.insert(TextCase::lowercased(identifier));
  for (const auto& other : inventory.applications) {
    // Path and identity must both match to skip the application itself, so a second copy in
    // another folder still counts as another owner.
    if (other.url.native() == application.url.native() && other.identity == application.identity) continue;
    switch (other.identitySource.kind) {
      case UninstallIdentitySource::Kind::declared:
        if (lowered.contains(TextCase::lowercased(other.bundleIdentifier))) return true;
        break;
      case UninstallIdentitySource::Kind::signedCode:
        if (lowered.contains(TextCase::lowercased(other.identitySource.identifier))) return true;
        break;
      // Unsigned code offers no identifier to compare, so it cannot match.
      case UninstallIdentitySource::Kind::unsignedCode: break;
      // With the identity unknown, sharing cannot be ruled out, so a single such application makes
      // the answer true whatever the identifiers are.
      case UninstallIdentitySource::Kind::unavailable: return true;
    }
  }
  return false;
}

}  // namespace vesk
