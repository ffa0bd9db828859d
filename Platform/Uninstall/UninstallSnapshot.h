#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "Platform/FileStamp.h"

namespace vesk {

// The recorded state of a whole item: every object of it under its path relative to the item
// ("" for the item itself, "a/b" below it, names as the directory lists them), links inside
// included as links, and the space it occupies.
struct UninstallSnapshot {
  std::map<std::string, FileStamp> entries;
  // 512 × allocated blocks of every object that is not a link, each identity once.
  std::uint64_t bytes = 0;

  // The item's own stamp; every snapshot UninstallFiles takes holds it.
  const FileStamp& root() const;

  // The same objects in the same state. `renamed`: the item itself was renamed or moved in
  // between, which changes its own status-change time and nothing else. `bytes` is not compared.
  bool matches(const UninstallSnapshot& other, bool renamed) const;
};

}  // namespace vesk
