/*
 * Reads JSON through a handler that swaps each number whose text would change on output for a
 * string: the document's marker plus an index into numbers_. dump() serialises as usual, then puts
 * the stored texts in place of those strings, and plain() parses that output again to get ordinary
 * numbers. A placeholder therefore means something only to the document that made it.
 */
#include "Platform/ExactJson.h"

#include <charconv>
#include <random>

#include "Platform/JsonDepthLimit.h"

namespace vesk {

// The DOM builder with numbers that would not survive a round trip turned into placeholders.
class ExactNumbers : public JsonDepthLimit {
 public:
  ExactNumbers(nlohmann::json& result, ExactJson& document) : JsonDepthLimit(result), document_(document) {}

  bool number_float(double value, const std::string& text) {
    // nlohmann also reports integers too big for 64 bits here. 1.5 prints as 1.5 and stays a
    // number; 1e5 prints as 100000.0, so its text is kept.
    if (nlohmann::json(value).dump() == text) return JsonDepthLimit::number_float(value, text);
    std::string placeholder = document_.number(text).get<std::string>();
    return JsonDepthLimit::string(placeholder);
  }

 private:
  ExactJson& document_;
};

namespace {

std::string freshMarker(std::string_view text) {
  std::random_device random;
  for (;;) {
    std::string tag = "\x01" "exact-";
    for (int i = 0; i < 4; ++i) tag += std::to_string(random());
    if (text.find(tag) == std::string_view::npos) return tag + "#";
  }
}

}  // namespace

std::optional<ExactJson> ExactJson::parse(std::string_view text) {
  ExactJson document;
  // The marker must be set before the parse starts, since number() builds placeholders from it.
  document.marker_ = freshMarker(text);
  ExactNumbers handler(document.value, document);
  if (!JsonDepthLimit::run(text, handler)) return std::nullopt;
  return document;
}

std::string ExactJson::dump(const nlohmann::json& json, int indent) const {
  std::string text = json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  if (numbers_.empty()) return text;
  // How a placeholder looks once serialised: "\u0001exact-…#<index>"
  std::string opening = nlohmann::json(marker_).dump();
  // Without the closing quote this matches any placeholder up to its #, and the index digits
  // follow.
  opening.pop_back();
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, from)) {
    std::size_t digits = at + opening.size();
    std::size_t end = text.find('"', digits);
    const std::size_t index = std::stoul(text.substr(digits, end - digits));
    result.append(text, from, at - from);
    result += numbers_.at(index);
    // Skips the closing quote as well, so the number stands unquoted in the result.
    from = end + 1;
  }
  result.append(text, from);
  return result;
}

nlohmann::json ExactJson::number(std::string text) {
  std::string placeholder = marker_ + std::to_string(numbers_.size());
  numbers_.push_back(std::move(text));
  return placeholder;
}

std::optional<std::string> ExactJson::numberText(const nlohmann::json& json) const {
  if (json.is_number()) return json.dump();
  if (!json.is_string()) return std::nullopt;
  const auto& text = json.get_ref<const std::string&>();
  // marker_ is empty in a document that parse() did not make; every string would then match as a
  // prefix.
  if (marker_.empty() || text.compare(0, marker_.size(), marker_) != 0) return std::nullopt;
  std::size_t index = 0;
  const char* digits = text.data() + marker_.size();
  auto [end, error] = std::from_chars(digits, text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || index >= numbers_.size()) return std::nullopt;
  return numbers_[index];
}

nlohmann::json ExactJson::plain(const nlohmann::json& json) const {
  if (numbers_.empty()) return json;
  return JsonParse::parse(dump(json)).value_or(json);
}

}  // namespace vesk
