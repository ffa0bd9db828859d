/*
 * Makes an Ed25519 key pair with libsodium and uses it to sign payloads, which it wraps with their
 * signature in a JSON envelope. It also builds the manifest text that can serve as such a payload.
 */
#include "tests/support/UpdateSigningKey.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Platform/Crypto.h"

namespace vesk::test {
namespace {

unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

UpdateSigningKey::UpdateSigningKey()
    : publicKey_(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey_(crypto_sign_SECRETKEYBYTES, '\0') {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and a second key in one process works.
  if (sodium_init() < 0 || crypto_sign_keypair(bytes(publicKey_), bytes(secretKey_)) != 0)
    throw std::runtime_error("could not make a signing key");
}

std::string UpdateSigningKey::sign(std::string_view payload) const {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(bytes(signature), nullptr, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size(), reinterpret_cast<const unsigned char*>(secretKey_.data()));
  return signature;
}

std::string UpdateSigningKey::envelope(std::string_view payload) const {
  // The signature covers the raw payload bytes, not their base64 text.
  return envelope(Crypto::base64(payload), Crypto::base64(sign(payload)));
}

std::string UpdateSigningKey::envelope(std::string_view payloadText, std::string_view signatureText) {
  // dump throws on text that is not valid UTF-8.
  return nlohmann::json{{"payload", payloadText}, {"signature", signatureText}}.dump();
}

std::string manifestJson(const std::string& version, long long build, long long minimumBuild,
                         const std::string& downloadURL, const std::string& sha256, const std::string& extra) {
  nlohmann::ordered_json manifest{{"version", version},
                                  {"build", build},
                                  {"minimumBuild", minimumBuild},
                                  {"publishedAt", "2026-03-01T08:15:30Z"},
                                  {"downloadURL", downloadURL},
                                  {"sha256", sha256}};
  std::string text = manifest.dump();
  // The last character is the closing brace, so an extra of "a":1 ends the text with ,"a":1}. It
  // needs no comma of its own, and as nothing parses the result, it may repeat a key or break the
  // JSON.
  if (!extra.empty()) text.insert(text.size() - 1, "," + extra);
  return text;
}

}  // namespace vesk::test
