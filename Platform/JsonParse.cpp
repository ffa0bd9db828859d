#include "Platform/JsonParse.h"

#include <stdexcept>

#include "Platform/JsonDepthLimit.h"

namespace vesk::JsonParse {

std::optional<nlohmann::json> parse(std::string_view text) {
  nlohmann::json value;
  JsonDepthLimit handler(value);
  if (!JsonDepthLimit::run(text, handler)) return std::nullopt;
  return value;
}

nlohmann::json parseOrThrow(std::string_view text) {
  auto value = parse(text);
  if (!value) throw std::runtime_error("invalid or too deeply nested JSON");
  return std::move(*value);
}

}  // namespace vesk::JsonParse
