/*
 * Turns failures of cloud operations into text for the user. A CloudError chooses its text by
 * kind, and what() offers the same text as a C string. cloudFailureText() takes a captured
 * exception, rethrows it and sorts it by type.
 */
#include "App/Cloud/CloudError.h"

#include "App/Cloud/KeychainItem.h"
#include "Platform/JsonFields.h"
#include "Platform/StringTable.h"

namespace vesk {

std::string CloudError::description() const {
  switch (kind_) {
    case Kind::rejected: return text_;
    case Kind::server: return localized("The Vesk server failed (HTTP ") + std::to_string(status_) + ").";
    case Kind::signedOut: return localized("Sign in to your Vesk account first.");
    case Kind::unauthorized: return localized("The sign-in expired or was revoked. Sign in again.");
    case Kind::network: return localized("The Vesk server can't be reached.");
    case Kind::rateLimited: return localized("Too many attempts. Wait a moment and try again.");
  }
  return {};
}

const char* CloudError::what() const noexcept {
  // Kept in a member because the returned pointer has to stay valid after the call.
  if (what_.empty()) what_ = description();
  return what_.c_str();
}

std::string cloudFailureText(const std::exception_ptr& failure) {
  try {
    // Rethrowing a null pointer is undefined, so null skips this and gets the general text at the
    // end.
    if (failure) std::rethrow_exception(failure);
  } catch (const CloudError& error) {
    return error.description();
  } catch (const KeychainError& error) {
    return error.description();
  } catch (const JsonFields::DecodeError&) {
    // The detail names what was wrong in the service's answer; the user gets the general text.
    return localized("The data couldn't be read because it isn't in the correct format.");
  } catch (...) {
  }
  return localized("The operation couldn't be completed.");
}

}  // namespace vesk
