/*
 * Reads typed fields out of JSON objects and throws DecodeError naming the key when one does not
 * fit. Lookups go through member(), which treats null as absent; required() turns absence into an
 * error, while optional() turns it into an empty result. The read functions then check the type,
 * so required and optional fields follow the same rules.
 */
#include "Platform/JsonFields.h"

#include <cmath>

namespace vesk::JsonFields {
namespace {

// Builds texts such as "port" is missing, with the key in quotes.
[[noreturn]] void fail(std::string_view key, std::string_view problem) {
  throw DecodeError("\"" + std::string(key) + "\" " + std::string(problem));
}

// The reference points into the given object, so it is valid only while that object lives
// unchanged.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) fail(key, "is missing");
  return *value;
}

// Only an absent or null field gives an empty result; a present field of the wrong type still
// throws from read.
template <class T, class Read>
std::optional<T> optional(const nlohmann::json& object, std::string_view key, Read read) {
  const auto* value = member(object, key);
  if (!value) return std::nullopt;
  return read(*value, key);
}

std::string readString(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string()) fail(key, "is not a string");
  return value.get<std::string>();
}

double readNumber(const nlohmann::json& value, std::string_view key) {
  // Integers pass as well, so 3 is read as 3.0.
  if (!value.is_number()) fail(key, "is not a number");
  double number = value.get<double>();
  if (!std::isfinite(number)) fail(key, "is not a finite number");
  return number;
}

std::int64_t readInteger(const nlohmann::json& value, std::string_view key) {
  auto integer = asInteger(value);
  if (!integer) fail(key, "is not an integer");
  return *integer;
}

bool readBoolean(const nlohmann::json& value, std::string_view key) {
  if (!value.is_boolean()) fail(key, "is not a boolean");
  return value.get<bool>();
}

}  // namespace

const nlohmann::json& object(const nlohmann::json& value, std::string_view what) {
  if (!value.is_object()) fail(what, "is not an object");
  return value;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  // find() on a value that is not an object returns end(), so such a value looks as if it lacked
  // the key.
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// Reports a misfit as an empty result and leaves throwing to readInteger, which knows the key.
std::optional<std::int64_t> asInteger(const nlohmann::json& value) {
  // Unsigned first: is_number_integer() holds for both, and get<int64_t> would wrap 2^63 to -2^63.
  if (value.is_number_unsigned()) {
    auto unsignedValue = value.get<std::uint64_t>();
    // 9223372036854775807 passes; one more is refused.
    if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  // Only signed values get here, and they fit as they are.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // JsonParse keeps a parsed whole number within 64 bits as an integer, decided on its text,
    // so a double here was built in code or its text lies past the range. -2^63 is where texts
    // just below the range round to (-9223372036854775809 among them): (-2^63, 2^63) only.
    double number = value.get<double>();
    // 5.0 becomes 5, while 5.5 fails the trunc test. The range test must precede the cast, which
    // is undefined for doubles outside the target type.
    if (std::isfinite(number) && std::trunc(number) == number && number > -0x1p63 && number < 0x1p63) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

std::string string(const nlohmann::json& object, std::string_view key) { return readString(required(object, key), key); }
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
  return optional<std::string>(object, key, readString);
}
double number(const nlohmann::json& object, std::string_view key) { return readNumber(required(object, key), key); }
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key) {
  return optional<double>(object, key, readNumber);
}
std::int64_t integer(const nlohmann::json& object, std::string_view key) { return readInteger(required(object, key), key); }
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key) {
  return optional<std::int64_t>(object, key, readInteger);
}
bool boolean(const nlohmann::json& object, std::string_view key) { return readBoolean(required(object, key), key); }
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key) {
  return optional<bool>(object, key, readBoolean);
}

// Checks the container only; the elements are left to the caller.
const nlohmann::json& array(const nlohmann::json& object, std::string_view key) {
  const auto& value = required(object, key);
  if (!value.is_array()) fail(key, "is not an array");
  return value;
}

const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key) {
  const auto* value = member(object, key);
  // Null counts as absent and returns nullptr, but a string or an array under the key throws.
  if (value && !value->is_object()) fail(key, "is not an object");
  return value;
}

}  // namespace vesk::JsonFields
