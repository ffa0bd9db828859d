/*
 * Answers questions about an object's type from the type bits of `mode` alone, so permission bits
 * never change the result.
 */
#include "Platform/Cleanup/CleanupStamp.h"

#include <sys/stat.h>

namespace vesk {

bool CleanupStamp::isDirectory() const { return S_ISDIR(mode); }
bool CleanupStamp::isRegularFile() const { return S_ISREG(mode); }
bool CleanupStamp::isSymbolicLink() const { return S_ISLNK(mode); }
bool CleanupStamp::isSameKind(const CleanupStamp& other) const { return (mode & S_IFMT) == (other.mode & S_IFMT); }

}  // namespace vesk
