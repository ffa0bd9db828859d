#pragma once
#include <filesystem>
#include <vector>

#include "PlatformUI/FileRevealer.h"

namespace vesk::test {

// Records the items it is asked to show and answers at once with `outcome`.
struct FakeFileRevealer final : FileRevealer {
  bool available = true;
  Outcome outcome = Outcome::Selected;
  std::vector<std::filesystem::path> revealed;

  bool isAvailable() const override { return available; }
  void reveal(const std::filesystem::path& item, Completion done) override {
    revealed.push_back(item);
    if (done) done(available ? outcome : Outcome::Failed);
  }
};

}  // namespace vesk::test
