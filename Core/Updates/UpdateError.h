#pragma once
#include <exception>
#include <string>

namespace vesk {

// A failure to verify update information or a downloaded update. Compares by case.
class UpdateError : public std::exception {
 public:
  enum class Kind { malformed, badSignature, insecureDownload, checksumMismatch };

  explicit UpdateError(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  // The user-facing text, localized.
  std::string message() const;
  // The English text.
  const char* what() const noexcept override;

  bool operator==(const UpdateError& other) const { return kind_ == other.kind_; }

 private:
  Kind kind_;
};

}  // namespace vesk
