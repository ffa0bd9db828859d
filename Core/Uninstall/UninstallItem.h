#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "Core/Uninstall/UninstallItemKind.h"
#include "Platform/Cleanup/CleanupIdentity.h"
#include "Platform/Uninstall/UninstallSnapshot.h"
#include "Platform/Uuid.h"

namespace vesk {

// One location of an uninstall plan. An item with a `reason` is protected and shown with it;
// only items with a snapshot and no reason can be chosen for removal.
struct UninstallItem {
  Uuid id;  // fresh for every preview
  std::filesystem::path url;
  UninstallItemKind kind = UninstallItemKind::application;
  // The whole tree as the preview saw it; absent when it could not be examined.
  std::optional<UninstallSnapshot> snapshot;
  // The folder holding the item, seen through a descriptor; absent exactly when `snapshot` is.
  std::optional<CleanupIdentity> parentIdentity;
  std::optional<std::string> reason;
  std::optional<std::string> launchLabel;  // for launch agents only
};

}  // namespace vesk
