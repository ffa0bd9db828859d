#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// The one way JSON from outside is parsed. Nesting deeper than kMaxDepth is refused as damaged
// input while parsing, before anything (destruction aside) recurses over the value: dump(),
// comparisons and from_json walks all recurse, and 100,000 levels overflow the stack.
namespace vesk::JsonParse {

inline constexpr std::size_t kMaxDepth = 512;

// None when the text is not valid JSON or nests too deeply. A number written with a fraction or
// an exponent that stands for a whole number within 64 bits ("300.0", "-9.223372036854775808e18")
// is kept as that integer, exactly; one past the range stays a double.
std::optional<nlohmann::json> parse(std::string_view text);
// The same, for code that reports failures by exception: throws std::runtime_error.
nlohmann::json parseOrThrow(std::string_view text);

}  // namespace vesk::JsonParse
