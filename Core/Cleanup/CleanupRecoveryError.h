#pragma once
#include <exception>
#include <filesystem>
#include <optional>

namespace vesk {

// An item that could not go back to its place after a failed move: where it verifiably lies, or
// nothing when no place could be verified.
class CleanupRecoveryError : public std::exception {
 public:
  explicit CleanupRecoveryError(std::optional<std::filesystem::path> url) : url_(std::move(url)) {}
  const std::optional<std::filesystem::path>& url() const { return url_; }
  const char* what() const noexcept override { return "the item could not be put back"; }

 private:
  std::optional<std::filesystem::path> url_;
};

}  // namespace vesk
