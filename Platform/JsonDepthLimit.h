#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "Platform/JsonParse.h"

namespace vesk {

// Builds a JSON value like nlohmann's own parser but stops at the first object or array that
// would nest deeper than JsonParse::kMaxDepth. Parsers that need more of the text (such as a
// number's exact spelling) derive from it and hide the callbacks they change: sax_parse calls
// them through the static type.
class JsonDepthLimit : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit JsonDepthLimit(nlohmann::json& result) : json_sax_dom_parser(result, /*allow_exceptions=*/false) {}

  bool start_object(std::size_t length) { return enter() && json_sax_dom_parser::start_object(length); }
  bool start_array(std::size_t length) { return enter() && json_sax_dom_parser::start_array(length); }
  bool end_object() { return leave() && json_sax_dom_parser::end_object(); }
  bool end_array() { return leave() && json_sax_dom_parser::end_array(); }

  // Parses `text` strictly (one value, nothing after it) into the handler; false when the text is
  // not JSON or nests too deeply.
  template <class Handler>
  static bool run(std::string_view text, Handler& handler) {
    // The text parser alone: json::sax_parse also builds the binary formats' readers, whose
    // ldexp comes from libm, and vesk-hook would then load libm on every start.
    auto input = nlohmann::detail::input_adapter(text.data(), text.data() + text.size());
    using Parser = nlohmann::detail::parser<nlohmann::json, decltype(input)>;
    try {
      return Parser(std::move(input), nullptr, /*allow_exceptions_=*/true, /*skip_comments=*/false)
                 .sax_parse(&handler, /*strict=*/true) &&
             !handler.is_errored();
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  bool enter() { return ++depth_ <= JsonParse::kMaxDepth; }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

}  // namespace vesk
