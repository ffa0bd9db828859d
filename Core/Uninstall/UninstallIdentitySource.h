#pragma once
#include <string>

namespace vesk {

// How an application's identity was established (`signed` and `unsigned` being C++ keywords,
// the cases are `signedCode` and `unsignedCode`).
struct UninstallIdentitySource {
  enum class Kind {
    signedCode,    // no declared identifier; a validating signature names `identifier`
    declared,      // the Info.plist declares a valid bundle identifier
    unsignedCode,  // no declared identifier and no signature at all
    unavailable,   // no declared identifier and no usable signature
  };
  Kind kind = Kind::unavailable;
  std::string identifier;  // only for signedCode

  static UninstallIdentitySource signedBy(std::string identifier) { return {Kind::signedCode, std::move(identifier)}; }
  static UninstallIdentitySource declared() { return {Kind::declared, {}}; }
  static UninstallIdentitySource notSigned() { return {Kind::unsignedCode, {}}; }
  static UninstallIdentitySource unavailable() { return {Kind::unavailable, {}}; }

  friend bool operator==(const UninstallIdentitySource&, const UninstallIdentitySource&) = default;
};

}  // namespace vesk
