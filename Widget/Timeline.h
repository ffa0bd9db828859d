#pragma once
#include <vector>

#include "Widget/ReloadPolicy.h"

namespace vesk {

// The entries a widget shows, each from its date on, in date order, and when to ask again.
template <class Entry>
struct Timeline {
  std::vector<Entry> entries;
  ReloadPolicy policy;
};

}  // namespace vesk
