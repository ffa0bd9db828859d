#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "Core/Uninstall/UninstallItem.h"

namespace vesk {

// What happened to one chosen item.
struct UninstallOutcome {
  enum class Status {
    moved,       // in the Trash, proven there
    skipped,     // not handled, or moved back to where it was
    failed,      // moving it back failed
    unverified,  // it left its staging folder, but where it went is not proven
  };

  UninstallItem item;
  Status status = Status::skipped;
  std::string detail;  // shown to the user
  std::optional<std::filesystem::path> recoveryURL;

  const Uuid& id() const { return item.id; }
};

}  // namespace vesk
