#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// An absolute URL as RFC 3986 writes it, taken apart without decoding anything: the address a
// site is checked at. It keeps the text it was read from, so port, path, query and fragment stay
// exactly as typed, and two addresses are equal when their texts are.
struct WebAddress {
  std::string scheme;                   // as written (case kept)
  std::optional<std::string> user;      // none without userinfo
  std::optional<std::string> password;  // none without ":" in the userinfo
  std::optional<std::string> host;      // none without "//"; percent-encoded form as written
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // None for text that is not an absolute URL: no scheme, a character RFC 3986 does not allow
  // where it stands (spaces, controls and non-ASCII included), a broken percent escape or a
  // port that is not a number.
  static std::optional<WebAddress> parse(std::string_view text);

  // The absolute text.
  const std::string& text() const { return text_; }
  // An http or https address (scheme in any case) with a non-empty host: the only addresses a
  // site may have.
  bool isWebSite() const;

  bool operator==(const WebAddress& other) const { return text_ == other.text_; }

 private:
  std::string text_;
};

}  // namespace vesk
