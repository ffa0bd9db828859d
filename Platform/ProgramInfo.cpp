/*
 * Picks the reply to a help or version argument and writes text whole to standard output.
 */
#include "Platform/ProgramInfo.h"

#include <unistd.h>

#include <cerrno>

namespace vesk::ProgramInfo {

std::optional<std::string> answer(int argc, const char* const* argv, std::string_view program, std::string_view help) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "--help" || argument == "-h") return std::string(help);
    if (argument == "--version") return std::string(program) + " " + VESK_VERSION + "\n";
  }
  return std::nullopt;
}

bool print(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write may take only a part: when 3 of 10 bytes went out, the next turn starts at the fourth.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace vesk::ProgramInfo
