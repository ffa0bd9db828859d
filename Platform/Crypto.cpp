#include "Platform/Crypto.h"

#include <sodium.h>

namespace vesk::Crypto {
namespace {

void ensureInitialised() {
  // sodium_init() is safe to call repeatedly and from several threads.
  if (sodium_init() < 0) throw RandomUnavailable();
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::string randomBytes(std::size_t count) {
  ensureInitialised();
  std::string bytes(count, '\0');
  randombytes_buf(bytes.data(), count);
  return bytes;
}

std::string sha256(std::string_view bytes) {
  ensureInitialised();
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()), bytesOf(bytes), bytes.size());
  return digest;
}

std::string base64URLNoPadding(std::string_view bytes) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(), variant);
  text.resize(text.find('\0'));
  return text;
}

}  // namespace vesk::Crypto
