#pragma once
#include <filesystem>

#include "Core/DiskHistory/DiskHistoryState.h"
#include "Core/DiskHistory/DiskHistoryStoreArchive.h"
#include "Platform/DiskHistory/DiskHistoryStoreExpectation.h"
#include "Platform/DiskHistory/DiskHistoryStoreFailure.h"

namespace vesk {

// The only reader and writer of the disk growth archive, "$XDG_DATA_HOME/Vesk/disk-history.json"
// (see DiskHistoryFile for how it is reached, locked, staged and replaced). Keeps no state
// between calls. Both operations block; the history worker calls them from its queue. They
// throw DiskHistoryStoreError, and a save also DiskHistoryCoding::EncodeError when a date is not
// finite. Virtual so tests can count or refuse calls.
class DiskHistoryStore {
 public:
  explicit DiskHistoryStore(std::filesystem::path url);
  virtual ~DiskHistoryStore() = default;

  // $XDG_DATA_HOME/Vesk/disk-history.json, the data home with its links resolved.
  static std::filesystem::path livePath();

  // The archive, normalized with `now` (seconds since 2001); an empty archive without revision
  // when there is no file or folder yet.
  virtual DiskHistoryStoreArchive readArchive(double now) const;
  // Writes `state` when the archive meets `expected`; the new file's version.
  virtual DiskHistoryStoreRevision save(const DiskHistoryState& state, const DiskHistoryStoreExpectation& expected) const;

  const std::filesystem::path& url() const { return url_; }

 private:
  std::filesystem::path url_;
};

}  // namespace vesk
