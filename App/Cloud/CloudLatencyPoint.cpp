/*
 * Builds one response-time sample from a JSON object, pairing its date with the milliseconds under
 * `latency_ms`.
 */
#include "App/Cloud/CloudLatencyPoint.h"

#include "App/Cloud/CloudDecoder.h"

namespace vesk {

CloudLatencyPoint CloudLatencyPoint::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value);
  return {CloudDecoder::date(object, "at"), JsonFields::number(object, "latency_ms")};
}

}  // namespace vesk
