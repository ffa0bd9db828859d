#pragma once
#include <filesystem>
#include <map>
#include <vector>

#include "Platform/RunningPrograms.h"

namespace vesk::test {

// Processes by executable as the test sets them; a kill ends them and is recorded.
struct FakeRunningPrograms final : RunningPrograms {
  bool available = true;
  std::map<std::filesystem::path, std::vector<pid_t>> running;
  std::vector<std::filesystem::path> killed;

  bool isAvailable() const override { return available; }
  std::vector<pid_t> processesRunning(const std::filesystem::path& executable) const override {
    const auto found = running.find(executable);
    return found == running.end() ? std::vector<pid_t>{} : found->second;
  }
  int kill(const std::filesystem::path& executable) override {
    killed.push_back(executable);
    const int count = static_cast<int>(processesRunning(executable).size());
    running.erase(executable);
    return count;
  }
};

}  // namespace vesk::test
