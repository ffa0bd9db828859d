/*
 * Maps each kind of problem to one translated sentence, adding the detail or status code where the
 * kind carries one.
 */
#include "Core/WebsiteMonitoring/SiteProblem.h"

#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"

namespace vesk {

std::string SiteProblem::localizedDescription() const {
  switch (kind) {
    case Kind::unreachable:
      if (detail.empty()) return localized("Can't connect");
      return LocaleFormat::fill(localized("Can't connect: %@"), {detail});
    case Kind::httpStatus:
      // The code goes in as plain digits, without the grouping a locale might add.
      return LocaleFormat::fill(localized("The server answered HTTP %lld"), {std::to_string(statusCode)});
    case Kind::timeout:
      return localized("No response in time");
    case Kind::certificateInvalid:
      return localized("The TLS certificate is invalid or expired");
    case Kind::keywordMissing:
      return localized("The expected text isn't on the page");
  }
  // Reached only if `kind` holds a value outside the enumerators.
  return {};
}

}  // namespace vesk
