/*
 * Gives each kind of verification failure a fixed English sentence. what returns string literals,
 * so it cannot fail and its pointer stays valid after the error is gone; message passes the same
 * sentence to localized.
 */
#include "Core/Updates/UpdateError.h"

#include "Platform/StringTable.h"

namespace vesk {

const char* UpdateError::what() const noexcept {
  switch (kind_) {
    case Kind::malformed: return "The update information is unreadable.";
    case Kind::badSignature: return "The update information isn't signed by Vesk.";
    case Kind::insecureDownload: return "The update download link isn't secure.";
    case Kind::checksumMismatch: return "The downloaded update is damaged or was tampered with.";
  }
  return "The update information is unreadable.";
}

std::string UpdateError::message() const { return localized(what()); }

}  // namespace vesk
