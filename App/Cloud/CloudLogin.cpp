/*
 * Turns a sign-in answer into the device and its token, throwing a DecodeError itself when the
 * `device` object is absent.
 */
#include "App/Cloud/CloudLogin.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudLogin CloudLogin::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  const auto* device = JsonFields::optionalObject(object, "device");
  if (!device) throw JsonFields::DecodeError("\"device\" is missing");
  return {CloudDevice::decode(*device), JsonFields::string(object, "token")};
}

}  // namespace vesk
