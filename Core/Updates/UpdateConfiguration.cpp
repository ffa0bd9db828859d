/*
 * Supplies the update addresses, signing key, version and build from values compiled into the
 * program. A missing key or build number macro stops compilation. The build text goes through
 * parseBuild, so the running build follows the same reading rule as other callers' texts.
 */
#include "Core/Updates/UpdateConfiguration.h"

#include <charconv>
#include <stdexcept>

#include "Platform/Crypto.h"

#ifndef VESK_UPDATE_PUBLIC_KEY
#error "VESK_UPDATE_PUBLIC_KEY must name the update signing key (see CMakeLists.txt)"
#endif
#ifndef VESK_BUILD_NUMBER
#error "VESK_BUILD_NUMBER must be set (see CMakeLists.txt)"
#endif

namespace vesk::UpdateConfiguration {
namespace {

std::string endpoint(std::string_view base, std::string_view path) {
  std::string url(base);
  // A base ending in "/api/v1" and one ending in "/api/v1/" give the same address.
  if (!url.ends_with('/')) url += '/';
  return url + std::string(path) + "?platform=linux&channel=stable";
}

}  // namespace

std::string manifestURL(std::string_view apiBaseURL) { return endpoint(apiBaseURL, "releases/latest"); }
std::string releaseNotesURL(std::string_view apiBaseURL) { return endpoint(apiBaseURL, "releases/notes"); }

std::string publicKey() {
  // Decoded once, on the first call; the language makes this initialization thread-safe. Callers
  // get their own copy.
  static const std::string key = [] {
    auto bytes = Crypto::base64Decode(VESK_UPDATE_PUBLIC_KEY);
    // The build checks the text; a key that still does not decode verifies nothing.
    if (!bytes || bytes->size() != 32) return std::string();
    // The explicit move avoids a copy, since a dereferenced optional is not moved automatically on
    // return.
    return std::move(*bytes);
  }();
  return key;
}

std::string currentVersion() {
  const std::string version = VESK_VERSION;
  return version.empty() ? "?" : version;
}

std::int64_t currentBuild() { return parseBuild(VESK_BUILD_NUMBER); }

std::int64_t parseBuild(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading "+". Only one is
  // removed, so "+-5" fails the digit check and gives 0.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  // Parsed with the sign so that the most negative 64-bit value fits.
  const std::string signedText = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  // Overflow ends here: "9223372036854775808" is one above the largest value and gives 0, while
  // the same digits with "-" fit.
  if (error != std::errc() || end != signedText.data() + signedText.size()) return 0;
  return value;
}

}  // namespace vesk::UpdateConfiguration
