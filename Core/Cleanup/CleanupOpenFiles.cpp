/*
 * Passes on the known identities, or the refusal, unless processes are hidden.
 */
#include "Core/Cleanup/CleanupOpenFiles.h"

namespace vesk {

std::optional<CleanupOpenFiles::Identities> CleanupOpenFiles::withoutHiddenProcesses() const {
  if (!hidden.empty()) return std::nullopt;
  return identities;
}

}  // namespace vesk
