#pragma once
#include <filesystem>
#include <vector>

#include "PlatformUI/TerminalLauncher.h"

namespace vesk::test {

// Records the scripts and programs it is asked to run; `available` decides whether a terminal
// "starts".
struct FakeTerminalLauncher final : TerminalLauncher {
  bool available = true;
  std::vector<std::filesystem::path> scripts;
  std::vector<std::vector<std::string>> programs;
  std::vector<std::filesystem::path> folders;  // one per program

  bool runProgram(const std::vector<std::string>& program, const std::filesystem::path& folder) override {
    programs.push_back(program);
    folders.push_back(folder);
    return available;
  }
  bool isAvailable() const override { return available; }
  bool run(const std::filesystem::path& script) override {
    scripts.push_back(script);
    return available;
  }
};

}  // namespace vesk::test
