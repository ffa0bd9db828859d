/*
 * Wraps libsodium calls so that callers pass and receive strings of raw bytes or text. Random
 * bytes, hashing, signature checks and base64 decoding each make sure first that the library is
 * initialised; encoding goes without. Malformed input to a check or to decoding gives false or no
 * value, not an exception.
 */
#include "Platform/Crypto.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace vesk::Crypto {
namespace {

void ensureInitialised() {
  // sodium_init() is safe to call repeatedly and from several threads.
  if (sodium_init() < 0) throw RandomUnavailable();
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string encoded(std::string_view bytes, int variant) {
  // The length libsodium reports includes a terminating NUL, which the resize below cuts off:
  // three bytes need 5, of which 4 are text.
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(), variant);
  text.resize(text.find('\0'));
  return text;
}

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

// Leaves `fd` open, with its position at the end. `blockBytes` must be above zero, because a read
// into an empty block returns 0 and would pass for the end.
std::string sha256(int fd, std::size_t blockBytes) {
  ensureInitialised();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> block(blockBytes);
  while (true) {
    const ssize_t count = ::read(fd, block.data(), block.size());
    // A signal interrupted the read before it delivered anything, so trying again loses no bytes.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (count == 0) break;
    crypto_hash_sha256_update(&state, block.data(), static_cast<unsigned long long>(count));
  }
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

bool verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey) {
  ensureInitialised();
  // libsodium takes both as bare pointers and reads a fixed number of bytes, so the lengths must
  // be checked before the call.
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(), bytesOf(publicKey)) == 0;
}

std::string base64(std::string_view bytes) { return encoded(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::optional<std::string> base64Decode(std::string_view text) {
  ensureInitialised();
  // Room for the largest result: 8 characters give 9 bytes, while they decode to at most 6. The
  // surplus is cut once the real length is known.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // No characters to ignore and no end pointer: libsodium then refuses anything but the whole
  // text as padded base64.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string base64URLNoPadding(std::string_view bytes) {
  return encoded(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace vesk::Crypto
