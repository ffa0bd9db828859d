#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/TempHome.h"

namespace vesk::test {

// Writes an executable shell script named `name` into `folder` and returns its path.
inline std::filesystem::path writeScript(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& body) {
  auto path = folder / name;
  writeText(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// The real agent command-line tool on PATH, when this machine has it.
inline std::optional<std::filesystem::path> installedTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    auto candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

// Whether a test whose agent tool is missing fails instead of skipping: under CI=true the test
// command has installed the tools, so a green run there means the tests against them ran.
inline bool agentToolsRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace vesk::test

// In a test against a real agent tool that is not installed: skips with `why`, or fails under
// CI=true.
#define VESK_AGENT_TOOL_MISSING(why)                                                          \
  do {                                                                                        \
    if (::vesk::test::agentToolsRequired())                                                   \
      FAIL() << why << "; under CI=true they must be there (scripts/run-tests.sh installs them)"; \
    GTEST_SKIP() << why;                                                                      \
  } while (false)
