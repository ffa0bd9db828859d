#pragma once
#include <cstdint>
#include <string>

namespace vesk {

// Why a site counts as down.
struct SiteProblem {
  enum class Kind { unreachable, httpStatus, timeout, certificateInvalid, keywordMissing };

  Kind kind = Kind::unreachable;
  std::string detail;           // unreachable: the service's text, possibly empty
  std::int64_t statusCode = 0;  // httpStatus: the failing status

  static SiteProblem unreachable(std::string detail) { return {Kind::unreachable, std::move(detail), 0}; }
  static SiteProblem httpStatus(std::int64_t code) { return {Kind::httpStatus, {}, code}; }
  static SiteProblem timeout() { return {Kind::timeout, {}, 0}; }
  static SiteProblem certificateInvalid() { return {Kind::certificateInvalid, {}, 0}; }
  static SiteProblem keywordMissing() { return {Kind::keywordMissing, {}, 0}; }

  // One sentence for the user, in the current language.
  std::string localizedDescription() const;

  bool operator==(const SiteProblem&) const = default;
};

}  // namespace vesk
