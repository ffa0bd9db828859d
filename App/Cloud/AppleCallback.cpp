/*
 * Checks a callback link step by step and turns it into a code, a failure or a cancellation. The
 * address is judged first, then a cancellation, the attempt id, the reported error and last the
 * code, so a code comes back only for the attempt that was asked about.
 */
#include "App/Cloud/AppleCallback.h"

#include "App/Cloud/CloudError.h"
#include "Platform/StringTable.h"
#include "Platform/Url.h"

namespace vesk::AppleCallback {
namespace {

constexpr const char* kGenericFailure = "Apple sign-in failed. Try again.";
constexpr const char* kAppleUnavailable = "Sign in with Apple isn't available right now. Use the email code instead.";

// The raw (still percent-encoded) host and path: "vesk://auth/callback" exactly.
bool isCallbackAddress(std::string_view url) {
  constexpr std::string_view kPrefix = "vesk://auth/callback";
  if (!url.starts_with(kPrefix)) return false;
  const auto rest = url.substr(kPrefix.size());
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

Outcome parse(std::string_view url, std::string_view attemptID) {
  const Failure generic{localized(kGenericFailure)};
  if (!isCallbackAddress(url)) return generic;
  const auto parsed = Url::parse(url);
  if (!parsed || !parsed->queryItems) return generic;
  // A missing parameter reads the same as an empty one.
  auto value = [&](std::string_view name) { return parsed->firstQueryValue(name).value_or(""); };

  const std::string error = value("error");
  // A cancellation is reported as such, whatever attempt it names.
  if (error == "cancelled") return Cancelled{};
  if (value("attempt") != attemptID) return generic;
  // An unknown reason gets the generic text, so the link's own words are not shown.
  if (!error.empty()) {
    if (error == "apple_not_configured") return Failure{localized(kAppleUnavailable)};
    if (error == "rate_limited") return Failure{CloudError::rateLimited().description()};
    return generic;
  }
  std::string code = value("code");
  if (code.empty()) return generic;
  return Code{std::move(code)};
}

}  // namespace vesk::AppleCallback
