#pragma once
#include <span>
#include <string_view>

namespace vesk {

// A system folder that is reached through a symbolic link at a well-known place, and the
// prefix that leads to its real location. Walks open every path component without following
// links, so such a path is rewritten before it is opened or compared.
struct KnownAlias {
  std::string_view path;    // "/tmp": the path itself or anything below it
  std::string_view prefix;  // put in front of the path

  // This system's table. Linux keeps /tmp and /var where they are: the table is empty.
  static std::span<const KnownAlias> thisSystem();
};

}  // namespace vesk
