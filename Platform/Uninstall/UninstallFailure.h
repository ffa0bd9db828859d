#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace vesk {

// Why the uninstaller refused or stopped: the closed set of its file and process checks. Any
// other error reaches the user as the message of `unavailable`.
enum class UninstallFailure { missing, unsafe, changed, incomplete, busy, unavailable, expired, vendor };

// The English source text, the key of the string table.
std::string_view englishMessage(UninstallFailure failure);
// The text shown to the user, in the user's language.
std::string message(UninstallFailure failure);

// Thrown by the uninstaller's checks; carries the failure. Cancellation is CleanupCancelled,
// never one of these.
class UninstallError : public std::exception {
 public:
  explicit UninstallError(UninstallFailure failure) : failure_(failure) {}
  UninstallFailure failure() const { return failure_; }
  const char* what() const noexcept override;

 private:
  UninstallFailure failure_;
};

}  // namespace vesk
