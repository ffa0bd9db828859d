#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Strict readers for decoding stored and received JSON: a member of the wrong type is an
// error (nlohmann's own get<> would quietly turn true into 1.0), a required member that is
// missing or null is an error, and an optional member that is missing or null is absent.
namespace vesk::JsonFields {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws unless `value` is an object.
const nlohmann::json& object(const nlohmann::json& value, std::string_view what = "value");

// The member, or nullptr when it is missing or null. `object` must be an object.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

std::string string(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
double number(const nlohmann::json& object, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
// Integers also accept a number with an integral value (300.0); whether one fits 64 bits is
// decided on its text when it was parsed (JsonParse).
std::int64_t integer(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
bool boolean(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key);
const nlohmann::json& array(const nlohmann::json& object, std::string_view key);
// The member when it is an object, nullptr when missing or null; throws for other types.
const nlohmann::json* optionalObject(const nlohmann::json& object, std::string_view key);

// Reads one value of its own (not a member).
std::optional<std::int64_t> asInteger(const nlohmann::json& value);

}  // namespace vesk::JsonFields
