#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Reads per-process facts from a /proc tree (the real one, or a fixture copy in tests).
// Every call answers "unavailable" (none / empty) when a file is missing, unreadable (another
// user's process), malformed, or the process exited meanwhile; nothing throws or logs.
class ProcReader {
 public:
  struct Stat {
    std::string comm;               // the kernel's short name (at most 15 bytes)
    std::uint64_t cpuTicks = 0;     // utime + stime, in clock ticks
    std::uint64_t startTime = 0;    // start after boot, in clock ticks: with pid, one process
  };
  struct IOBytes {
    std::uint64_t read = 0;     // read_bytes: bytes fetched from storage
    std::uint64_t written = 0;  // write_bytes: bytes sent to storage
  };

  explicit ProcReader(std::filesystem::path root = "/proc");
  ~ProcReader();
  ProcReader(const ProcReader&) = delete;
  ProcReader& operator=(const ProcReader&) = delete;

  bool isAvailable() const { return rootFd_ >= 0; }
  std::vector<pid_t> pids() const;
  std::optional<Stat> stat(pid_t pid) const;
  std::optional<std::uint64_t> residentBytes(pid_t pid) const;  // statm resident pages × page size
  std::optional<IOBytes> io(pid_t pid) const;
  // The program name from the command line's first word, for names the kernel cut short.
  std::optional<std::string> commandName(pid_t pid) const;
  // Engine time of the process's DRM clients summed over engines and distinct clients, in
  // nanoseconds; none when the process has no readable DRM client.
  std::optional<std::uint64_t> drmEngineNanoseconds(pid_t pid) const;
  // The same over the given descriptors only (scanning every descriptor is the costly part).
  std::optional<std::uint64_t> drmEngineNanoseconds(pid_t pid, const std::vector<int>& descriptors) const;
  // The descriptors of the process that are open on a DRM device node.
  std::vector<int> drmDescriptors(pid_t pid) const;

  static long clockTicksPerSecond();
  static long pageSize();

  // The parsers, exposed for tests.
  static std::optional<Stat> parseStat(std::string_view text);
  static std::optional<std::uint64_t> parseStatmResidentPages(std::string_view text);
  static std::optional<IOBytes> parseIO(std::string_view text);
  struct DrmClient {
    std::string clientId;
    std::uint64_t engineNanoseconds = 0;
  };
  static std::optional<DrmClient> parseDrmFdinfo(std::string_view text);

 private:
  // Reads a small file below the root into `buffer`; the text read, or none.
  std::optional<std::string_view> read(const std::string& relative, char* buffer, std::size_t size) const;
  int rootFd_ = -1;
};

}  // namespace vesk
