#pragma once
#include <string>
#include <string_view>

// Text compared as Unicode compares it: canonically equivalent strings ("é" written as one
// character or as "e" and a combining accent) are equal, and order is the order of their
// composed (NFC) forms, which for UTF-8 is plain byte order. Text that is not valid UTF-8 is
// taken as it is. Pure and thread-safe.
namespace vesk::CanonicalText {

// The composed (NFC) form; ASCII and ill-formed text unchanged.
std::string composed(std::string_view text);
bool equal(std::string_view a, std::string_view b);

}  // namespace vesk::CanonicalText
