/*
 * Splits an address into its parts and checks the characters of each. parse() cuts the scheme off
 * the front, then the fragment and query off the back, then the authority, and what remains is the
 * path. This order matters because later delimiters may contain earlier ones as plain characters.
 * A failed check returns none, so a half-filled address does not get out.
 */
#include "Core/WebsiteMonitoring/WebAddress.h"

#include <cctype>

namespace vesk {
namespace {

bool isUnreserved(char c) {
  // The cast is needed because passing a negative char to the <cctype> functions is undefined.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
         c == ',' || c == ';' || c == '=';
}

// Every character is unreserved, a sub-delimiter, one of `extra` or a valid percent escape.
bool isValidPart(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, "%4" has size
      // 2 and fails.
      if (i + 2 >= text.size()) return false;
      if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      i += 2;
      continue;
    }
    if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool isValidHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    // An IP literal: hexadecimal digits, colons and dots (or a "v" future form) in brackets.
    if (host.size() < 3 || host.back() != ']') return false;
    return isValidPart(host.substr(1, host.size() - 2), ":");
  }
  return isValidPart(host, "");
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
  WebAddress address;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || !isValidScheme(text.substr(0, colon))) return std::nullopt;
  address.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // Cut before the query, since a fragment may contain "?": in "a?b#c?d" the query is "b" and the
  // fragment "c?d".
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    address.fragment = std::string(rest.substr(hash + 1));
    if (!isValidPart(*address.fragment, ":@/?")) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    address.query = std::string(rest.substr(question + 1));
    if (!isValidPart(*address.query, ":@/?")) return std::nullopt;
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    const auto slash = rest.find('/');
    // Without a slash `slash` is npos, so substr() takes everything and the path becomes empty.
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The last "@" separates the user info; an earlier one fails the check below, which does not
    // allow "@".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view userinfo = authority.substr(0, at);
      if (!isValidPart(userinfo, ":")) return std::nullopt;
      // The first colon splits, so a password may contain more: "u:p:q" gives user "u" and
      // password "p:q".
      const auto split = userinfo.find(':');
      address.user = std::string(userinfo.substr(0, split));
      if (split != std::string_view::npos) address.password = std::string(userinfo.substr(split + 1));
      authority = authority.substr(at + 1);
    }
    // The port follows the last colon that is not inside an IP literal.
    const auto closing = authority.rfind(']');
    const auto portColon = authority.rfind(':');
    // In "[::1]:8080" the bracket closes at 4 and the last colon is at 5, so 8080 is the port. In
    // "[::1]" the last colon is at 2, inside the literal, and there is no port.
    if (portColon != std::string_view::npos && (closing == std::string_view::npos || portColon > closing)) {
      const std::string_view port = authority.substr(portColon + 1);
      for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      }
      // "host:" gives a port that is present but empty.
      address.port = std::string(port);
      authority = authority.substr(0, portColon);
    }
    if (!isValidHost(authority)) return std::nullopt;
    address.host = std::string(authority);
  }
  // Without "//" the whole remainder is the path: "mailto:a@b" has path "a@b" and no host.
  if (!isValidPart(rest, ":@/")) return std::nullopt;
  address.path = std::string(rest);
  address.text_ = std::string(text);
  return address;
}

// Schemes compare without regard to case because parse() keeps them as typed.
bool WebAddress::isWebSite() const {
  return (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) && host && !host->empty();
}

}  // namespace vesk
