#pragma once
#include <sys/stat.h>

// A file's status as stat tells it, for walks that keep more of it than a stamp holds. The
// type and its S_IS… tests come with this header.
namespace vesk::FileStatus {

// The open file or folder itself; false with errno on failure.
bool of(int descriptor, struct stat& status);
// The entry `name` of an open folder, links not followed; false with errno on failure.
bool at(int folder, const char* name, struct stat& status);

}  // namespace vesk::FileStatus
