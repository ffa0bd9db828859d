/*
 * Splits link text into decoded parts and joins such parts into text again. parse() cuts at the
 * delimiters first and decodes each piece afterwards, so an escaped delimiter stays data;
 * toString() goes the other way, encoding each part with its own set of kept characters before
 * adding the delimiters. Both rest on the UrlEncoding pair, and a broken escape in any decoded
 * part makes the whole parse fail.
 */
#include "Platform/Url.h"

namespace vesk {
namespace {

// Delimiters that mean nothing inside one query item or one path, and stay readable.
constexpr std::string_view kQueryKeep = "!$'()*,;:@/?";
// Keeps "&", "=" and "+", which separate nothing in a path, but not "?", which would start a
// query.
constexpr std::string_view kPathKeep = "!$&'()*+,;=:@/";

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// An empty query gives an empty list, not none, so a bare "?" survives a round trip. "a=1&b&c="
// gives a with "1", b without a value and c with an empty one.
std::optional<std::vector<Url::QueryItem>> parseQuery(std::string_view query) {
  std::vector<Url::QueryItem> items;
  if (query.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t end = query.find('&', start);
    std::string_view item = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t equals = item.find('=');
    auto name = UrlEncoding::percentDecode(item.substr(0, equals));
    if (!name) return std::nullopt;
    Url::QueryItem parsed{std::move(*name), std::nullopt};
    if (equals != std::string_view::npos) {
      parsed.value = UrlEncoding::percentDecode(item.substr(equals + 1));
      if (!parsed.value) return std::nullopt;
    }
    items.push_back(std::move(parsed));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

}  // namespace

namespace UrlEncoding {

std::string percentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
        keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // Without the cast, a byte from 0x80 up could be negative and index outside kHex; 0xC3
      // becomes "%C3".
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41" passes
    // and gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace UrlEncoding

std::string Url::toString() const {
  std::string out = scheme + ":";
  // "/" and "@" are not kept, so text in the host cannot begin a path or pose as user information.
  if (host) out += "//" + UrlEncoding::percentEncode(*host, "!$&'()*+,;=");
  out += UrlEncoding::percentEncode(path, kPathKeep);
  if (queryItems) {
    out += '?';
    bool first = true;
    for (const auto& item : *queryItems) {
      if (!first) out += '&';
      first = false;
      out += UrlEncoding::percentEncode(item.name, kQueryKeep);
      if (item.value) out += "=" + UrlEncoding::percentEncode(*item.value, kQueryKeep);
    }
  }
  return out;
}

// The empty string is a host that is present, which makes toString() write "//".
Url Url::file(const std::filesystem::path& absolutePath) { return Url{"file", std::string(), absolutePath.string(), {}}; }

std::optional<Url> Url::parse(std::string_view text) {
  for (char c : text) {
    // Bytes from 0x80 up are caught either way: by the first test where char is signed, by the
    // second where it is not.
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || !validScheme(text.substr(0, colon))) return std::nullopt;
  Url url;
  url.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // Cut before looking for "?", since a question mark after "#" belongs to the fragment.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::optional<std::string_view> query;
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (size_t port = authority.rfind(':'); port != std::string_view::npos && !authority.starts_with('[')) {
      authority = authority.substr(0, port);
    }
    auto host = UrlEncoding::percentDecode(authority);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
  }
  auto path = UrlEncoding::percentDecode(rest);
  if (!path) return std::nullopt;
  url.path = std::move(*path);
  if (query) {
    url.queryItems = parseQuery(*query);
    if (!url.queryItems) return std::nullopt;
  }
  return url;
}

std::optional<std::string> Url::firstQueryValue(std::string_view name) const {
  if (!queryItems) return std::nullopt;
  for (const auto& item : *queryItems) {
    // The first match decides: an item without a value gives none even if a later one of that name
    // has a value.
    if (item.name == name) return item.value;
  }
  return std::nullopt;
}

bool Url::isHostName(std::string_view text) {
  // 253 is the longest DNS name in text form; a dot at either end would mean an empty label, as
  // ".." does below.
  if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-' || text.back() == '.') return false;
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return text.find("..") == std::string_view::npos;
}

}  // namespace vesk
