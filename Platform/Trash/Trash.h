#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Cleanup/CleanupIdentity.h"

namespace vesk {

// Where the user's items go instead of being deleted: the cleanup move and the uninstaller hand
// an entry of an open folder over and learn where it went, so a recovery record can name it.
class Trash {
 public:
  // The refusal, saying which step failed and why (the system's error where there was one), for
  // the log; user data in it (names, paths) is already wrapped by Log::secret. The user sees
  // the caller's own text.
  class Error : public std::runtime_error {
   public:
    explicit Error(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }  // errno of the failed step, 0 when none

   private:
    int code_;
  };

  virtual ~Trash() = default;

  // Whether the user's Trash can take items now; an unavailable Trash refuses every move.
  virtual bool isAvailable() const = 0;

  // Moves the entry `name` of the open folder `directory` to the Trash, recording
  // `originalPath` (absolute) as where it came from, provided the entry is `expected` (the
  // device and inode the caller proved). Returns the entry's path inside the Trash. Throws
  // Error when the item did not go, and also when something other than `expected` reached the
  // Trash (it is put back first, where its name is still free).
  virtual std::filesystem::path moveToTrash(int directory, const std::string& name,
                                            const std::filesystem::path& originalPath,
                                            const CleanupIdentity& expected) = 0;
};

}  // namespace vesk
