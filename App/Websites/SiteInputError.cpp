/*
 * Turns the reason for a refused site into text for the user, looked up in the string table on
 * each call.
 */
#include "App/Websites/SiteInputError.h"

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

std::string SiteInputError::message() const {
  switch (kind) {
    case Kind::tooMany:
      // Only this kind reads limit; its number replaces the placeholder in the translated text.
      return LocaleFormat::fill(localized("Your plan allows %lld websites."), {std::to_string(limit)});
    case Kind::invalidURL:
      return localized("Enter a web address such as example.com or https://example.com/health/.");
    case Kind::duplicate:
      return localized("This address is already monitored.");
    case Kind::signedOut:
      // The cloud client's own text for a missing sign-in.
      return localized("Sign in to your Vesk account first.");
  }
  // Reached only if kind holds a value outside the enumeration.
  return {};
}

}  // namespace vesk
