/*
 * Reads a measurement's JSON text into a result and formats rates for display.
 */
#include "App/System/SpeedTestParser.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "Core/Text/LocaleFormat.h"
#include "Platform/JsonParse.h"

namespace vesk::SpeedTestParser {
namespace {

// Keys are tried in order, and a value that is not a number is passed over like a missing key.
std::optional<double> firstNumber(const nlohmann::json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number()) return it->get<double>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<SpeedTestResult> result(std::string_view output) {
  const auto parsed = JsonParse::parse(output);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& json = *parsed;
  SpeedTestResult result{
      firstNumber(json, {"dl_throughput"}),
      firstNumber(json, {"ul_throughput"}),
      firstNumber(json, {"responsiveness", "dl_responsiveness"}),
      firstNumber(json, {"base_rtt"}),
  };
  // One direction is enough; responsiveness or round-trip time alone is no result.
  if (!result.downloadBitsPerSecond && !result.uploadBitsPerSecond) return std::nullopt;
  return result;
}

std::string megabits(double bitsPerSecond, std::string_view locale) {
  // Megabits are decimal: 250'000'000 bits per second is formatted as 250, with the locale applied
  // to the number only.
  return LocaleFormat::decimal(bitsPerSecond / 1'000'000, 0, 1, locale) + " Mb/s";
}

}  // namespace vesk::SpeedTestParser
