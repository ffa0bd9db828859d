#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Clock.h"
#include "Platform/DiskHistory/DiskHistoryStoreExpectation.h"
#include "Platform/DiskHistory/DiskHistoryStoreFailure.h"

namespace vesk {

// The disk history archive on disk, as bytes.
//
// Its folder is reached from "/" without following a symbolic link (through the anchored file
// access) and must be a local folder of this user that nobody else may write to; missing
// folders are created 0700 on the first save. The archive must be a plain file of this user
// with one link and at most 1,048,576 bytes, and is read until its end, then checked to be the
// version that was examined before the read.
//
// A save holds an exclusive, non-blocking lock on ".disk-history.lock" (0600, empty; a second
// writer fails at once with writeUnavailable) and replaces the archive through the shared
// writer's compare-and-replace (AtomicFile::replaceIfStill): only while the archive is still the
// version the caller expects, a first archive with renameat2(RENAME_NOREPLACE), so a writer that
// lost a race fails with changed instead of overwriting. Temporaries left behind by a crashed
// writer (named as the writer names them, private, unlocked) are removed by the next read or
// save, at most 128 entries or 10 ms per pass. Nothing is synced to disk: losing the newest
// samples in a power cut is harmless.
//
// Every failure is a DiskHistoryStoreError. Blocking; one caller at a time.
class DiskHistoryFile {
 public:
  static constexpr std::size_t kMaximumBytes = 1'048'576;
  static constexpr const char* kLockName = ".disk-history.lock";
  static constexpr std::chrono::milliseconds kTemporarySearchTime{10};
  static constexpr int kTemporarySearchEntries = 128;

  struct Contents {
    std::string bytes;
    DiskHistoryStoreRevision revision;
  };

  // `folder` is an absolute, lexically clean path; `name` a plain file name. `clock` is the
  // continuous clock that bounds the search for abandoned stages.
  DiskHistoryFile(std::filesystem::path folder, std::string name, std::function<Clock::Instant()> clock);

  // The archive's bytes and version; none when the folder or the file does not exist. Removes
  // abandoned temporaries on the way and writes nothing else.
  std::optional<Contents> read() const;
  // Replaces the archive with `bytes` when it meets `expected`; the new version.
  DiskHistoryStoreRevision write(std::string_view bytes, const DiskHistoryStoreExpectation& expected) const;

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& name() const { return name_; }

 private:
  std::filesystem::path folder_;
  std::string name_;
  std::function<Clock::Instant()> clock_;
};

}  // namespace vesk
