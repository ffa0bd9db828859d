/*
 * Compares stamps and reads an object's type and ownership from them.
 */
#include "Platform/Uninstall/UninstallStamp.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

bool UninstallStamp::sameExceptChange(const UninstallStamp& other) const {
  UninstallStamp copy = other;
  // With the change time made equal on both sides, the defaulted comparison decides on the rest,
  // including fields added later.
  copy.changed = changed;
  copy.changedNanos = changedNanos;
  return *this == copy;
}

bool UninstallStamp::isDirectory() const { return S_ISDIR(mode); }
bool UninstallStamp::isRegularFile() const { return S_ISREG(mode); }
bool UninstallStamp::isSymbolicLink() const { return S_ISLNK(mode); }
bool UninstallStamp::ownedByRootOrUser() const { return owner == 0 || owner == ::geteuid(); }

}  // namespace vesk
