#include "App/System/SpeedTestParser.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "Core/System/IcuFormat.h"
#include "Platform/JsonParse.h"

namespace vesk::SpeedTestParser {
namespace {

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
  if (!result.downloadBitsPerSecond && !result.uploadBitsPerSecond) return std::nullopt;
  return result;
}

std::string megabits(double bitsPerSecond, std::string_view locale) {
  const auto formatter = icu::number::NumberFormatter::withLocale(IcuFormat::locale(locale))
                             .precision(icu::number::Precision::minMaxFraction(0, 1));
  return IcuFormat::format(formatter, bitsPerSecond / 1'000'000) + " Mb/s";
}

}  // namespace vesk::SpeedTestParser
