#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// `--help` and `--version` of the three programs: answered before anything else starts, written
// to standard output with plain write(2) (vesk-hook has no iostreams), then the program exits 0.
namespace ProgramInfo {

// The text a command line asks for: the help text for "--help" or "-h", "<program> <version>"
// for "--version"; none when no argument asks. The first such argument wins.
std::optional<std::string> answer(int argc, const char* const* argv, std::string_view program,
                                  std::string_view help);

// Writes `text` whole to standard output; false when it could not.
bool print(std::string_view text);

}  // namespace ProgramInfo
}  // namespace vesk
