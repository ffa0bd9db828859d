#pragma once
#include <exception>
#include <string>

namespace vesk {

// A failure of the cloud service client. Thrown by CloudClient; views show description().
class CloudError : public std::exception {
 public:
  enum class Kind { rejected, server, signedOut, unauthorized, network, rateLimited };

  // The service refused and said why, or a rule of ours names the failure: shown unchanged.
  static CloudError rejected(std::string text) { return CloudError(Kind::rejected, 0, std::move(text)); }
  // An HTTP status outside 200–499, or 0 for an answer that was not HTTP.
  static CloudError server(long status) { return CloudError(Kind::server, status, {}); }
  static CloudError signedOut() { return CloudError(Kind::signedOut, 0, {}); }
  static CloudError unauthorized() { return CloudError(Kind::unauthorized, 0, {}); }
  static CloudError network() { return CloudError(Kind::network, 0, {}); }
  static CloudError rateLimited() { return CloudError(Kind::rateLimited, 0, {}); }

  Kind kind() const { return kind_; }
  long status() const { return status_; }
  const std::string& text() const { return text_; }

  // The user-facing text, localized.
  std::string description() const;
  const char* what() const noexcept override;

  bool operator==(const CloudError& other) const {
    return kind_ == other.kind_ && status_ == other.status_ && text_ == other.text_;
  }

 private:
  CloudError(Kind kind, long status, std::string text) : kind_(kind), status_(status), text_(std::move(text)) {}
  Kind kind_;
  long status_;
  std::string text_;
  mutable std::string what_;
};

// The user-facing text of any failure of a cloud operation: a CloudError's description, a
// keychain failure, an answer that does not decode, or another error.
std::string cloudFailureText(const std::exception_ptr& failure);

}  // namespace vesk
