/*
 * Cleans typed text, completes it with a scheme if needed and accepts it only as a web address
 * without credentials. White space is tested per decoded code point, so Unicode spaces count too.
 */
#include "Core/WebsiteMonitoring/SiteURL.h"

#include <unicode/uchar.h>

#include <string>

#include "Platform/Utf8.h"

namespace vesk::SiteURL {
namespace {

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isSpace(Utf8::decode(text, next))) break;
    begin = next;
  }
  // `end` moves past each non-space character, so it stops after the last one: " a b " gives begin
  // 1, end 4, "a b".
  std::size_t end = begin;
  for (std::size_t index = begin; index < text.size();) {
    if (!isSpace(Utf8::decode(text, index))) end = index;
  }
  return text.substr(begin, end - begin);
}

bool containsSpace(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    if (isSpace(Utf8::decode(text, index))) return true;
  }
  return false;
}

}  // namespace

std::optional<WebAddress> normalized(std::string_view input) {
  const std::string_view text = trimmed(input);
  if (text.empty() || containsSpace(text)) return std::nullopt;
  // Without the prefix, "example.com:8080" would parse with "example.com" as its scheme.
  const std::string candidate = text.find("://") == std::string_view::npos ? "https://" + std::string(text) : std::string(text);
  auto address = WebAddress::parse(candidate);
  if (!address || !address->isWebSite() || address->user || address->password) return std::nullopt;
  return address;
}

}  // namespace vesk::SiteURL
