#pragma once
#include <string>
#include <vector>

#include "Platform/Uuid.h"

namespace vesk {

// One uninstall as its recovery record keeps it: where every chosen item came from and where
// it was last recorded. The file's modification time is the record's time.
struct UninstallRecoveryRecord {
  struct Entry {
    std::string original;  // the absolute path before the uninstall
    std::string current;   // the original, then the staging path, then the path in the Trash
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  Uuid id;  // also the record file's name
  std::string application;
  std::vector<Entry> entries;

  friend bool operator==(const UninstallRecoveryRecord&, const UninstallRecoveryRecord&) = default;
};

}  // namespace vesk
