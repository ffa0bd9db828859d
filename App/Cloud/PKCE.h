#pragma once
#include <string>

namespace vesk {

// The proof-key pair of one sign-in attempt (RFC 7636, method S256): the secret verifier and
// the challenge that is sent first. Both are 43 characters of the base64url alphabet.
struct PKCE {
  std::string verifier;
  std::string challenge;

  // A new pair from 32 bytes of the system's secure random source; throws
  // Crypto::RandomUnavailable rather than make a verifier from anything else.
  static PKCE make();
  // The S256 challenge of a verifier.
  static std::string challengeOf(const std::string& verifier);
};

}  // namespace vesk
