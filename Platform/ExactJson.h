#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A JSON document from someone else's file that is edited and written back: numbers that
// nlohmann would write differently (1e5 → 100000.0, 123456789012345678901234567890 →
// 1.2345678901234568e+29) are held as placeholder strings and written back exactly as they were
// read. Parsed with JsonParse's depth limit.
class ExactJson {
 public:
  static std::optional<ExactJson> parse(std::string_view text);

  // The document; `value` or any part of it taken into another document may be dumped below.
  nlohmann::json value;

  // Serialises `json` (invalid UTF-8 replaced) with every placeholder back in its original text.
  std::string dump(const nlohmann::json& json, int indent = -1) const;
  // `json` with placeholders turned into ordinary numbers, for use outside this document.
  nlohmann::json plain(const nlohmann::json& json) const;

  // A stand-in that dump() writes as the number `text` exactly; `text` must be a JSON number.
  nlohmann::json number(std::string text);
  // The exact text of a number of this document, also of one held as a placeholder; none for
  // any other value.
  std::optional<std::string> numberText(const nlohmann::json& json) const;

 private:
  friend class ExactNumbers;
  std::string marker_;                // starts every placeholder; never occurs in the text read
  std::vector<std::string> numbers_;  // the original text of placeholder i
};

}  // namespace vesk
