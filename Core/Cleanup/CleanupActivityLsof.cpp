/*
 * Turns lsof's field output into a set of device and inode pairs, refusing the whole text at the
 * first thing it does not understand. Each line goes to a small state machine: a process line
 * opens a process, a descriptor line opens a file, and the lines after it fill that file in. A
 * file or process is judged only when the next one begins or the text ends, so the final closing
 * call is as necessary as the lines.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "Core/Cleanup/CleanupActivity.h"

namespace vesk::CleanupActivity {
namespace {

constexpr std::array<std::string_view, 11> kSpecialDescriptors = {"cwd", "twd", "rtd", "txt", "mem", "mmap",
                                                                  "pd",  "jld", "ltx", "tr",  "fp."};
constexpr std::array<std::string_view, 20> kNonFileTypes = {
    "CHR",    "BLK",    "FIFO",  "PIPE",    "IPv4", "IPv6",    "unix",  "KQUEUE", "PSXSEM", "PSXSHM",
    "systm",  "NPOLICY", "NDRV", "FSEVENT", "ATALK", "NETLINK", "VSOCK", "CHAN",  "NEXUS",  "rte"};

template <typename T>
bool parse(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must fill the text: "12a" stops at the letter and fails, as does a value too large
  // for the type.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool contains(auto& list, std::string_view value) { return std::find(list.begin(), list.end(), value) != list.end(); }

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The state of one parse of lsof's field output.
class Parser {
 public:
  explicit Parser(const std::function<bool(std::int32_t)>& confirm) : confirm_(confirm) {}

  bool line(std::string_view line) {
    const char field = line.front();
    const std::string_view value = line.substr(1);
    switch (field) {
      case 'p': return process(value);
      case 'f':
        // A descriptor needs an open process, and the previous file must pass before its place is
        // taken.
        if (!begun_ || !finishFile() || value.empty()) return false;
        file_ = File{std::string(value)};
        hasFile_ = true;
        return true;
      case 't':
        // Each field may come once per file; a repeated one refuses the text.
        if (!file_ || file_->type || value.empty()) return false;
        file_->type = std::string(value);
        return true;
      case 'D': {
        std::uint32_t device = 0;
        // "0x801" loses its prefix and becomes 2049.
        if (!file_ || file_->device || !value.starts_with("0x") || !parse(value.substr(2), device, 16)) return false;
        file_->device = device;
        return true;
      }
      case 'i': {
        std::uint64_t inode = 0;
        if (!file_ || file_->inode || !parse(value, inode)) return false;
        file_->inode = inode;
        return true;
      }
      default: return false;
    }
  }

  bool finish() { return !begun_ || (finishFile() && finishProcess()); }
  Identities result;

 private:
  struct File {
    std::string descriptor;
    std::optional<std::string> type;
    std::optional<std::uint32_t> device;
    std::optional<std::uint64_t> inode;
  };

  bool process(std::string_view value) {
    std::int32_t pid = 0;
    // The previous process is judged before the per-process fields are reset, since the verdict
    // reads them.
    if (begun_ && !(finishFile() && finishProcess())) return false;
    if (!parse(value, pid) || pid <= 0 || !seen_.insert(pid).second) return false;
    begun_ = true;
    pid_ = pid;
    hasFile_ = false;
    errors_ = 0;
    numeric_ = workingDirectory_ = programText_ = false;
    return true;
  }

  bool finishFile() {
    if (!file_) return true;
    const File file = std::move(*file_);
    // Moving out leaves the optional engaged, so only the reset marks the file as closed.
    file_.reset();
    // An "err" entry stands for something lsof could not read and must carry no other field;
    // finishProcess() decides whether it is tolerable.
    if (file.descriptor == "err") {
      if (file.type || file.device || file.inode) return false;
      ++errors_;
      return true;
    }
    if (!file.type) return false;
    if (allDigits(file.descriptor))
      numeric_ = true;
    else if (!contains(kSpecialDescriptors, file.descriptor))
      return false;
    const std::string& type = *file.type;
    if (type == "REG" || type == "DIR" || type == "LINK") {
      if (!file.device || !file.inode) return false;
      result.insert({*file.device, *file.inode});
      if (file.descriptor == "cwd") workingDirectory_ = true;
      if (file.descriptor == "txt" || file.descriptor == "mem") programText_ = true;
      return true;
    }
    if (contains(kNonFileTypes, type)) {
      if (file.device && file.inode) result.insert({*file.device, *file.inode});
      return true;
    }
    return false;
  }

  bool finishProcess() {
    if (!hasFile_) return false;
    if (errors_ == 0) return true;
    // One error is forgiven only if it can mean the descriptor table: no numbered descriptor was
    // seen, the working directory and program text were, and the callback confirms that there are
    // none.
    return errors_ == 1 && !numeric_ && workingDirectory_ && programText_ && confirm_(pid_);
  }

  const std::function<bool(std::int32_t)>& confirm_;
  std::set<std::int32_t> seen_;
  bool begun_ = false;
  std::int32_t pid_ = 0;
  bool hasFile_ = false;
  int errors_ = 0;
  bool numeric_ = false;
  bool workingDirectory_ = false;
  bool programText_ = false;
  std::optional<File> file_;
};

}  // namespace

std::optional<Identities> parseOpenFiles(std::string_view text,
                                         const std::function<bool(std::int32_t pid)>& confirmingEmptyDescriptors) {
  // A missing final newline means the output may have been cut off.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  Parser parser(confirmingEmptyDescriptors);
  std::string_view rest = text.substr(0, text.size() - 1);
  for (;;) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A blank line must be caught here, because line() reads the first character unchecked.
    if (line.empty() || !parser.line(line)) return std::nullopt;
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  if (!parser.finish()) return std::nullopt;
  return std::move(parser.result);
}

}  // namespace vesk::CleanupActivity
