#pragma once
#include <filesystem>
#include <string>

#include "Core/Uninstall/UninstallIdentitySource.h"
#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// One application bundle (a folder whose name ends in ".app") found by the inventory. Its
// texts come from the bundle's Info.plist, cleaned but otherwise as the bundle says: shown as
// plain text, never as markup.
struct UninstallApplication {
  std::filesystem::path url;            // the bundle folder
  std::filesystem::path inventoryRoot;  // the installation folder the inventory found it in
  CleanupIdentity identity;             // of the bundle folder when it was inventoried
  std::string name;
  std::string bundleIdentifier;  // empty when the bundle declares none
  std::string version;           // may be empty
  bool hasSystemComponents = false;
  bool hasLoginItems = false;
  UninstallIdentitySource identitySource;

  // The identifier for lists: the bundle's path.
  const std::string& id() const { return url.native(); }

  friend bool operator==(const UninstallApplication&, const UninstallApplication&) = default;
};

}  // namespace vesk
