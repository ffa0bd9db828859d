/*
 * Looks up the item's own stamp in a snapshot and compares two snapshots object by object.
 */
#include "Platform/Uninstall/UninstallSnapshot.h"

namespace vesk {

const FileStamp& UninstallSnapshot::root() const {
  static const FileStamp kNone;
  const auto found = entries.find("");
  return found == entries.end() ? kNone : found->second;
}

bool UninstallSnapshot::matches(const UninstallSnapshot& other, bool renamed) const {
  if (entries.size() != other.entries.size()) return false;
  for (const auto& [key, stamp] : entries) {
    const auto found = other.entries.find(key);
    if (found == other.entries.end()) return false;
    // After a rename only the item itself, under the empty key, may differ in change time; an
    // object below it such as "a/b" must match in full.
    const bool same = renamed && key.empty() ? stamp.sameExceptChange(found->second) : stamp == found->second;
    if (!same) return false;
  }
  return true;
}

}  // namespace vesk
