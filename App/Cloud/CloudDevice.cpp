/*
 * Decodes a device record, which must have a UUID "id" and a text "name".
 */
#include "App/Cloud/CloudDevice.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudDevice CloudDevice::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {CloudDecoder::uuid(object, "id"), JsonFields::string(object, "name")};
}

}  // namespace vesk
