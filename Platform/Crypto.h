#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Cryptographic building blocks from libsodium.
namespace vesk::Crypto {

// The system's secure random source could not be used; nothing else stands in for it.
struct RandomUnavailable : std::runtime_error {
  RandomUnavailable() : std::runtime_error("the secure random source is unavailable") {}
};

// `count` bytes from the system's secure random source; throws RandomUnavailable.
std::string randomBytes(std::size_t count);
// The 32-byte SHA-256 digest.
std::string sha256(std::string_view bytes);
// The SHA-256 digest of everything `fd` reads from its position to its end, read in blocks of at
// most `blockBytes` so a file of any size takes constant memory. Throws std::system_error when a
// read fails.
std::string sha256(int fd, std::size_t blockBytes);

// Whether `signature` is an Ed25519 signature of exactly `message` under the 32-byte
// `publicKey`. A signature or key of the wrong length does not verify.
bool verifyEd25519(std::string_view signature, std::string_view message, std::string_view publicKey);

// Standard base64 (RFC 4648 section 4) with "=" padding.
std::string base64(std::string_view bytes);
// None for text that is not exactly that: a character outside the alphabet (a line break or a
// space included), missing padding or anything after it.
std::optional<std::string> base64Decode(std::string_view text);

// Base64 with the URL-safe alphabet ("-" and "_") and no "=" padding (RFC 4648 section 5).
std::string base64URLNoPadding(std::string_view bytes);

}  // namespace vesk::Crypto
