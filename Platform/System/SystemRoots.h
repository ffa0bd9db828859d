#pragma once
#include <filesystem>

namespace vesk {

// Where the kernel's files are read from: the readers take these as parameters so tests run
// them on captured fixture trees; forThisMachine() is the one place that names the real ones.
struct SystemRoots {
  std::filesystem::path proc;
  std::filesystem::path sys;
  std::filesystem::path volume;  // the start-up volume

  static SystemRoots forThisMachine() { return {"/proc", "/sys", "/"}; }
};

}  // namespace vesk
