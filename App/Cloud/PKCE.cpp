/*
 * Makes a random verifier and its challenge, which hashes the verifier's encoded text, not the 32
 * raw bytes.
 */
#include "App/Cloud/PKCE.h"

#include "Platform/Crypto.h"

namespace vesk {

PKCE PKCE::make() {
  std::string verifier = Crypto::base64URLNoPadding(Crypto::randomBytes(32));
  std::string challenge = challengeOf(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::string PKCE::challengeOf(const std::string& verifier) {
  return Crypto::base64URLNoPadding(Crypto::sha256(verifier));
}

}  // namespace vesk
