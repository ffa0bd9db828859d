#pragma once
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "Platform/RunningPrograms.h"

namespace vesk::test {

// Pins the processes the test lists as "ours" (real processes, held by pidfd) and records every
// request; any other pid is refused as another user's or another program's.
struct FakeRunningPrograms final : RunningPrograms {
  bool available = true;
  std::set<pid_t> ours;
  mutable std::vector<std::pair<pid_t, std::filesystem::path>> asked;

  bool isAvailable() const override { return available; }
  std::optional<ProcessHandle> pin(pid_t pid, const std::filesystem::path& executable) const override {
    asked.emplace_back(pid, executable);
    return available && ours.count(pid) ? ProcessHandle::open(pid) : std::nullopt;
  }
};

}  // namespace vesk::test
