/*
 * Builds the headers that mark an update request as coming from one installation. The identifier
 * lives in Defaults, so later calls send the same one once its write has succeeded; version and
 * build come from UpdateConfiguration.
 */
#include "Core/Updates/InstallCount.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "Core/Updates/UpdateConfiguration.h"
#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Platform/Uuid.h"

namespace vesk::InstallCount {

bool isEnabled(const Defaults& defaults) { return defaults.boolValue(kEnabledKey).value_or(true); }

std::vector<std::pair<std::string, std::string>> headers(Defaults& defaults) {
  // Returns before the identifier is touched, so none is created or stored while the count is off.
  if (!isEnabled(defaults)) return {};
  const auto stored = defaults.stringValue(kIdentifierKey);
  // Text that does not parse is treated like a missing identifier and gets overwritten below.
  std::optional<Uuid> id = stored ? Uuid::parse(*stored) : std::nullopt;
  if (!id) {
    id = Uuid::random();
    try {
      defaults.set(kIdentifierKey, id->text());
    } catch (const std::exception& error) {
      // The header still goes out; the next check makes another identifier.
      Log("updates").error(std::string("Could not store the install identifier: ") + error.what());
    }
  }
  std::string lower = id->text();
  // Only the header copy is lowered; the stored text keeps its case. The unsigned char parameter
  // matters because tolower is undefined for negative values.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return {{"X-Vesk-Install", lower},
          {"X-Vesk-Version", UpdateConfiguration::currentVersion()},
          {"X-Vesk-Build", std::to_string(UpdateConfiguration::currentBuild())}};
}

}  // namespace vesk::InstallCount
