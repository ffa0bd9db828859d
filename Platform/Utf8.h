#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 decoding and repair for text from outside (files, child processes, the bus). No ICU:
// vesk-hook uses it and must start as fast as a trivial C program.
namespace vesk::Utf8 {

// Decodes the code point at `index` and advances past it. An ill-formed sequence decodes as
// U+FFFD and advances past its maximal subpart (the longest start of a well-formed sequence,
// at least one byte): the replacement Unicode recommends, and what ICU and the JSON library do.
char32_t decode(std::string_view text, std::size_t& index);

// `text` with each ill-formed sequence replaced by U+FFFD, as decode() counts them.
std::string repaired(std::string_view text);

bool isValid(std::string_view text);

}  // namespace vesk::Utf8
