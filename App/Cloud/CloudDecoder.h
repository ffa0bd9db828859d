#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Platform/Uuid.h"

namespace vesk {

// The one decoding of the cloud service's JSON, shared by every message type (and by anything
// else that reads the service's answers): members are required unless read as optional,
// missing, null or mistyped required members fail the whole message, unknown members are
// ignored, integers must be integral and fit 64 bits, dates are RFC 3339 text. Every failure
// is a JsonFields::DecodeError. Stateless, so any thread may use it at the same time.
namespace CloudDecoder {

using Date = std::chrono::system_clock::time_point;
using Object = nlohmann::json;

// The body as one JSON value (strict: valid UTF-8, nothing after the value, bounded nesting).
nlohmann::json document(std::string_view body);

// "2026-03-01T08:15:30.250Z", else "2026-03-01T08:15:30Z"; the zone is Z or ±HH:MM.
std::optional<Date> parseDate(std::string_view text);

Date date(const Object& object, std::string_view key);
std::optional<Date> optionalDate(const Object& object, std::string_view key);
Uuid uuid(const Object& object, std::string_view key);
// Text that parses as an absolute URL.
std::string url(const Object& object, std::string_view key);
std::vector<std::string> strings(const Object& object, std::string_view key);

// Decodes the body as `T` (T::decode(const nlohmann::json&)) or as a list of `T`.
template <class T>
T decode(std::string_view body) {
  return T::decode(document(body));
}
template <class T>
std::vector<T> decodeList(std::string_view body) {
  const auto value = document(body);
  if (!value.is_array()) throw JsonFields::DecodeError("expected an array");
  std::vector<T> list;
  list.reserve(value.size());
  for (const auto& element : value) list.push_back(T::decode(element));
  return list;
}

}  // namespace CloudDecoder
}  // namespace vesk
