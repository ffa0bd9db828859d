#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Uninstall/CodeSignatures.h"

namespace vesk::test {

// Code signatures by path: each path answers what the test set for it, every other path
// "cannot create". Records what was asked.
struct FakeCodeSignatures final : CodeSignatures {
  std::map<std::string, Answer> answers;
  mutable std::mutex lock;
  mutable std::vector<std::pair<std::string, Validation>> asked;

  void sign(const std::filesystem::path& code, std::string identifier) {
    answers[code.native()] = {Status::valid, std::move(identifier)};
  }

  bool isAvailable() const override { return true; }
  Answer examine(const std::filesystem::path& code, Validation validation) const override {
    const std::lock_guard guard(lock);
    asked.emplace_back(code.native(), validation);
    const auto found = answers.find(code.native());
    return found == answers.end() ? Answer{Status::cannotCreate, {}} : found->second;
  }
};

}  // namespace vesk::test
