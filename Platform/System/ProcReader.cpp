/*
 * Turns the text files of a /proc tree into numbers and names for one process at a time. The
 * per-process methods read a file into a stack buffer through read(), and static parsers that
 * touch no files take the text apart. All paths are resolved against one directory descriptor,
 * opened in the constructor and closed in the destructor. For graphics time, drmDescriptors()
 * first finds the descriptors worth reading, then drmEngineNanoseconds() reads and sums their
 * fdinfo; a caller may keep that list and pass it in again.
 */
#include "Platform/System/ProcReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "Platform/System/KernelFiles.h"

namespace vesk {
namespace {

std::optional<std::uint64_t> unsignedNumber(std::string_view text) { return KernelFiles::parseUnsigned(text); }

// Takes the next word off the front of `text`, so repeated calls walk through the fields. An empty
// result means nothing but blanks was left.
std::string_view nextToken(std::string_view& text) {
  const auto start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const auto end = text.find_first_of(" \t\n");
  const auto token = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return token;
}

// The caller must have checked that `line` starts with `key`; the key's length is cut off without
// a look.
std::string_view valueAfter(std::string_view line, std::string_view key) {
  line.remove_prefix(key.size());
  const auto start = line.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

}  // namespace

// A failed open leaves rootFd_ negative, which isAvailable() reports and the reading methods check
// before using it.
ProcReader::ProcReader(std::filesystem::path root)
    : rootFd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

ProcReader::~ProcReader() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

long ProcReader::clockTicksPerSecond() {
  // Asked once per program run, since the value does not change while the system is up; 100 stands
  // in if sysconf gives no usable answer.
  static const long ticks = [] {
    const long value = ::sysconf(_SC_CLK_TCK);
    return value > 0 ? value : 100;
  }();
  return ticks;
}

long ProcReader::pageSize() {
  static const long size = [] {
    const long value = ::sysconf(_SC_PAGESIZE);
    return value > 0 ? value : 4096;
  }();
  return size;
}

// The returned view points into the caller's `buffer`, so it is valid only as long as that buffer
// is and until the next read into it. Text beyond `size` bytes is cut off.
std::optional<std::string_view> ProcReader::read(const std::string& relative, char* buffer, std::size_t size) const {
  if (rootFd_ < 0) return std::nullopt;
  const int fd = ::openat(rootFd_, relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // The kernel writes each of these files whole into a read that has room for it, and a short
  // read is their end: one read call per file, not a second that would only find the end.
  ssize_t got = 0;
  // A signal may interrupt the read before any data arrives; only that failure is retried.
  do got = ::read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got < 0) return std::nullopt;
  return std::string_view(buffer, static_cast<std::size_t>(got));
}

std::vector<pid_t> ProcReader::pids() const {
  std::vector<pid_t> result;
  if (rootFd_ < 0) return result;
  // Opening "." gives the listing a descriptor and read position of its own, so every call starts
  // at the first entry and rootFd_ stays open.
  const int fd = ::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return result;
  // On success the DIR owns `fd` and closedir() closes it; only on failure must it be closed by
  // hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return result;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    // Process directories are plain numbers without a leading zero, so this passes over "self",
    // "." and the other entries cheaply.
    if (name.empty() || name[0] < '1' || name[0] > '9') continue;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be the number: "12ab" stops early and is left out, and a value too large
    // for pid_t gives an error.
    if (error == std::errc() && end == name.data() + name.size() && pid > 0) result.push_back(pid);
  }
  ::closedir(dir);
  return result;
}

std::optional<ProcReader::Stat> ProcReader::parseStat(std::string_view text) {
  // The name may hold spaces and parentheses: it runs from the first '(' to the last ')'.
  const auto open = text.find('(');
  // Searching from the end keeps a name such as "a (b) c" whole in "42 (a (b) c) S 1"; stopping at
  // the first ')' would shift every field after it.
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  Stat stat;
  stat.comm = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  std::optional<std::uint64_t> utime, stime, start;
  // Fields after the name, counted from 0 = state: utime 11, stime 12, starttime 19.
  for (int index = 0; index <= 19; ++index) {
    const auto token = nextToken(rest);
    // Text that ends before field 19 is rejected as a whole rather than giving a partly filled
    // result.
    if (token.empty()) return std::nullopt;
    if (index == 11) utime = unsignedNumber(token);
    if (index == 12) stime = unsignedNumber(token);
    if (index == 19) start = unsignedNumber(token);
  }
  if (!utime || !stime || !start) return std::nullopt;
  stat.cpuTicks = *utime + *stime;
  stat.startTime = *start;
  return stat;
}

std::optional<std::uint64_t> ProcReader::parseStatmResidentPages(std::string_view text) {
  // The first field is skipped and the second is the resident count: "1200 300 40" gives 300.
  if (nextToken(text).empty()) return std::nullopt;
  const auto resident = nextToken(text);
  return resident.empty() ? std::nullopt : unsignedNumber(resident);
}

std::optional<ProcReader::IOBytes> ProcReader::parseIO(std::string_view text) {
  std::optional<std::uint64_t> read, written;
  KernelFiles::forEachLine(text, [&](std::string_view line) {
    // Matching at the start of the line keeps "cancelled_write_bytes:" from being taken for
    // "write_bytes:".
    if (line.starts_with("read_bytes:")) read = unsignedNumber(valueAfter(line, "read_bytes:"));
    else if (line.starts_with("write_bytes:")) written = unsignedNumber(valueAfter(line, "write_bytes:"));
  });
  if (!read || !written) return std::nullopt;
  return IOBytes{*read, *written};
}

// Sums the time of all engines of one client: 1500 ns on one engine and 500 ns on another give
// 2000. The client id is what marks the text as DRM; with an id but no engine lines the result is
// a client with 0 ns, not none.
std::optional<ProcReader::DrmClient> ProcReader::parseDrmFdinfo(std::string_view text) {
  DrmClient client;
  bool isDrm = false;
  KernelFiles::forEachLine(text, [&](std::string_view line) {
    if (line.starts_with("drm-client-id:")) {
      client.clientId = std::string(valueAfter(line, "drm-client-id:"));
      isDrm = !client.clientId.empty();
    } else if (line.starts_with("drm-engine-") && !line.starts_with("drm-engine-capacity-")) {
      // "drm-engine-<name>: <n> ns"; other units (cycles) are not time.
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return;
      auto value = line.substr(colon + 1);
      const auto number = nextToken(value);
      if (nextToken(value) != "ns") return;
      if (const auto ns = unsignedNumber(number)) client.engineNanoseconds += *ns;
    }
  });
  if (!isDrm) return std::nullopt;
  return client;
}

std::optional<ProcReader::Stat> ProcReader::stat(pid_t pid) const {
  std::array<char, 1024> buffer;
  const auto text = read(std::to_string(pid) + "/stat", buffer.data(), buffer.size());
  return text ? parseStat(*text) : std::nullopt;
}

std::optional<std::uint64_t> ProcReader::residentBytes(pid_t pid) const {
  std::array<char, 256> buffer;
  const auto text = read(std::to_string(pid) + "/statm", buffer.data(), buffer.size());
  if (!text) return std::nullopt;
  const auto pages = parseStatmResidentPages(*text);
  if (!pages) return std::nullopt;
  // With 4096-byte pages, 300 resident pages give 1,228,800 bytes.
  return *pages * static_cast<std::uint64_t>(pageSize());
}

std::optional<ProcReader::IOBytes> ProcReader::io(pid_t pid) const {
  std::array<char, 512> buffer;
  const auto text = read(std::to_string(pid) + "/io", buffer.data(), buffer.size());
  return text ? parseIO(*text) : std::nullopt;
}

std::optional<std::string> ProcReader::commandName(pid_t pid) const {
  std::array<char, 4096> buffer;
  const auto text = read(std::to_string(pid) + "/cmdline", buffer.data(), buffer.size());
  // Kernel threads have an empty command line, so they have no name here.
  if (!text || text->empty()) return std::nullopt;
  std::string_view first = text->substr(0, text->find('\0'));
  // Some programs rewrite their title into one space-separated argument.
  first = first.substr(0, first.find(' '));
  // The cut at the space has to come first: in "/usr/bin/foo --dir /tmp" the last slash would
  // otherwise belong to the argument and give "tmp" instead of "foo".
  if (const auto slash = first.rfind('/'); slash != std::string_view::npos) first.remove_prefix(slash + 1);
  if (first.empty()) return std::nullopt;
  return std::string(first);
}

std::vector<int> ProcReader::drmDescriptors(pid_t pid) const {
  std::vector<int> result;
  if (rootFd_ < 0) return result;
  const int fd = ::openat(rootFd_, (std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return result;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return result;
  }
  std::array<char, 64> target;
  constexpr std::string_view kDri = "/dev/dri/";
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t length = ::readlinkat(fd, entry->d_name, target.data(), target.size());
    // readlinkat() adds no terminating zero, so the length is checked before the prefix is
    // compared. Only the prefix matters, so a target cut off at 64 bytes does no harm.
    if (length < static_cast<ssize_t>(kDri.size()) || std::string_view(target.data(), kDri.size()) != kDri) continue;
    int number = 0;
    const std::string_view name(entry->d_name);
    if (std::from_chars(name.data(), name.data() + name.size(), number).ec == std::errc()) result.push_back(number);
  }
  ::closedir(dir);
  return result;
}

// The list may be older than the process's present state: a descriptor closed since then fails to
// read, and one now open on something else has no client id, so both are skipped.
std::optional<std::uint64_t> ProcReader::drmEngineNanoseconds(pid_t pid, const std::vector<int>& descriptors) const {
  const std::string base = std::to_string(pid) + "/fdinfo/";
  std::vector<std::string> seenClients;
  std::optional<std::uint64_t> total;
  std::array<char, 8192> buffer;
  for (const int descriptor : descriptors) {
    const auto text = read(base + std::to_string(descriptor), buffer.data(), buffer.size());
    if (!text) continue;
    const auto client = parseDrmFdinfo(*text);
    // One client opened through several descriptors counts once.
    if (!client || std::find(seenClients.begin(), seenClients.end(), client->clientId) != seenClients.end()) continue;
    seenClients.push_back(client->clientId);
    // The total stays none until a first client is found, which tells "no client" from "a client
    // with no engine time". If descriptors 5 and 6 share a client with 2000 ns and 7 has another
    // with 500 ns, the sum is 2500.
    total = total.value_or(0) + client->engineNanoseconds;
  }
  return total;
}

std::optional<std::uint64_t> ProcReader::drmEngineNanoseconds(pid_t pid) const {
  const auto descriptors = drmDescriptors(pid);
  if (descriptors.empty()) return std::nullopt;
  return drmEngineNanoseconds(pid, descriptors);
}

}  // namespace vesk
