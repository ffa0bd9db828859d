// `--help` and `--version` of the three built programs: they answer on standard output, exit 0
// and leave no trace (no settings, container, session record or log file) in the home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) found.insert(entry.path().string());
  return found;
}

TEST(ProgramOptions, HelpAndVersionPrintAndExitWithoutSideEffects) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    std::string expectedStart;
  };
  const std::string version = VESK_VERSION;
  const Case cases[] = {
      {"vesk", {"--help"}, "Usage: vesk "},
      {"vesk", {"vesk://new?provider=claude", "-h"}, "Usage: vesk "},
      {"vesk", {"--version"}, "vesk " + version + "\n"},
      {"vesk-widgets", {"--help"}, "Usage: vesk-widgets"},
      {"vesk-widgets", {"--version"}, "vesk-widgets " + version + "\n"},
      {"vesk-hook", {"--help"}, "Usage: vesk-hook statusline|claude|codex"},
      {"vesk-hook", {"--version"}, "vesk-hook " + version + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments.back());
    test::TempHome home;
    const auto before = entries(home.root());
    // The hook would otherwise wait for its JSON document; the others would start.
    const auto run = test::runProgram(std::string(VESK_BINARY_DIR) + "/" + c.program, c.arguments, "{}");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(c.expectedStart)) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(entries(home.root()), before);
  }
}

}  // namespace
}  // namespace vesk
