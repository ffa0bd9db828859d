#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A URL taken apart into decoded components, and put back together with percent-encoding
// (RFC 3986). Used for the app's own `vesk:` links and the agent apps' links, so that a value
// such as a prompt can never add a query item or change the host of the link it travels in.
struct Url {
  struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // none for an item without "="
    bool operator==(const QueryItem&) const = default;
  };

  std::string scheme;
  std::optional<std::string> host;  // none = no "//" authority; "" = empty authority ("claude://")
  std::string path;
  std::optional<std::vector<QueryItem>> queryItems;  // none = no "?"

  bool operator==(const Url&) const = default;

  // The link text. Query names and values are encoded so that only unreserved characters and
  // a few harmless delimiters stay literal; "&", "=", "+", "#" and spaces are always escaped.
  std::string toString() const;

  // None for text that is not an absolute URL: no valid scheme, bytes outside printable ASCII
  // (spaces and control characters included), or a broken percent escape. Query items are
  // split on "&" and at their first "=", then decoded; "+" stays a plus sign. A fragment is
  // dropped.
  static std::optional<Url> parse(std::string_view text);

  // The value of the first item of that name; none when there is no such item or no value.
  std::optional<std::string> firstQueryValue(std::string_view name) const;

  // The file: URL of an absolute path (an empty authority, "file:///…"). Each byte of the path
  // that a path cannot hold literally, UTF-8 or not, is percent-encoded, so the name comes back
  // byte for byte.
  static Url file(const std::filesystem::path& absolutePath);

  // A plain DNS host name (letters, digits, "-" and "."): what a host setting may hold, so a
  // setting can never turn a link into another URL.
  static bool isHostName(std::string_view text);
};

namespace UrlEncoding {
// Escapes every byte except ASCII letters, digits, "-", ".", "_", "~" and the bytes of `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = {});
// None when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);
}  // namespace UrlEncoding

}  // namespace vesk
