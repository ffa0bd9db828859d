/*
 * Reads the attempt id out of the service's JSON answer, an object.
 */
#include "App/Cloud/EmailSignInStart.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

EmailSignInStart EmailSignInStart::decode(const nlohmann::json& value) {
  return {JsonFields::string(JsonFields::object(value), "attempt_id")};
}

}  // namespace vesk
