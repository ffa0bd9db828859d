#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateError.h"

// Checks what the update server sends. Stateless; any thread.
namespace vesk::UpdateVerifier {

// The manifest inside a signed envelope ({"payload": base64, "signature": base64}), accepted
// only when the 64-byte Ed25519 signature over exactly the decoded payload bytes verifies under
// `publicKey` (32 raw bytes) and the download link is https. The manifest is decoded from the
// very bytes that were verified. Throws UpdateError, never another error.
ReleaseManifest manifest(std::string_view envelope, std::string_view publicKey);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in 1 MiB blocks. Throws
// std::system_error when it cannot be opened (a FIFO or device is refused) or read.
std::string sha256(const std::filesystem::path& file);

inline constexpr std::size_t kDigestBlockBytes = 1u << 20;

}  // namespace vesk::UpdateVerifier
