#pragma once
#include <cstdint>
#include <string>

namespace vesk {

// Why an add or an edit of a site was refused.
struct SiteInputError {
  enum class Kind { tooMany, invalidURL, duplicate, signedOut };
  Kind kind = Kind::invalidURL;
  std::int64_t limit = 0;  // tooMany: the plan's site limit

  static SiteInputError tooMany(std::int64_t limit) { return {Kind::tooMany, limit}; }
  static SiteInputError invalidURL() { return {Kind::invalidURL, 0}; }
  static SiteInputError duplicate() { return {Kind::duplicate, 0}; }
  static SiteInputError signedOut() { return {Kind::signedOut, 0}; }

  // The user-facing message, in the current language.
  std::string message() const;

  bool operator==(const SiteInputError&) const = default;
};

}  // namespace vesk
