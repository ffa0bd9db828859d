#pragma once
#include <optional>

#include "Core/DiskHistory/DiskHistoryState.h"
#include "Platform/DiskHistory/DiskHistoryStoreRevision.h"

namespace vesk {

// One read of the archive.
struct DiskHistoryStoreArchive {
  DiskHistoryState state;   // normalized; empty when there is no file
  bool wasPruned = false;   // normalization changed the document: the file should be rewritten
  std::optional<DiskHistoryStoreRevision> revision;  // the version read; none when there is no file
};

}  // namespace vesk
