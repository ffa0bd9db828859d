#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace vesk {

// Why a cleanup step (analysis, move, measurement) did not act on an item. Every step that
// touches users' files refuses with one of these rather than guessing.
enum class CleanupFailure {
  missing,
  unreadable,
  unsafe,
  changed,
  busy,
  expired,
  limit,
  activityUnavailable,
  sharedLocation,
  recoveryUnverified,
};

// The English source text, the key of the string table.
std::string_view englishMessage(CleanupFailure failure);
// The text shown to the user, in the user's language.
std::string message(CleanupFailure failure);

// Thrown by the cleanup operations; carries the failure.
class CleanupError : public std::exception {
 public:
  explicit CleanupError(CleanupFailure failure) : failure_(failure) {}
  CleanupFailure failure() const { return failure_; }
  const char* what() const noexcept override;

 private:
  CleanupFailure failure_;
};

// Thrown when the stop token of the surrounding work fires; never a CleanupFailure, so callers
// cannot mistake it for a refusal of one item.
class CleanupCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace vesk
