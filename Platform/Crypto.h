#pragma once
#include <cstddef>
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
// Base64 with the URL-safe alphabet ("-" and "_") and no "=" padding (RFC 4648 section 5).
std::string base64URLNoPadding(std::string_view bytes);

}  // namespace vesk::Crypto
