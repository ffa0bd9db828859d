/*
 * Builds the start record from a JSON object; the braces fill the members in declaration order.
 */
#include "App/Cloud/AppleSignInStart.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

AppleSignInStart AppleSignInStart::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {JsonFields::string(object, "attempt_id"), CloudDecoder::url(object, "authorize_url")};
}

}  // namespace vesk
