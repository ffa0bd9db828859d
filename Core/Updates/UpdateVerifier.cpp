/*
 * Authenticates a release manifest and computes file digests. A signed envelope passes through
 * JSON parsing, base64 decoding, the signature check, manifest decoding and a test of the download
 * link, in that order, and the first step that fails ends the call with its own error kind.
 * Digests take a separate path, which reports trouble opening the file as a system error. No state
 * is kept between calls.
 */
#include "Core/Updates/UpdateVerifier.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "Platform/Crypto.h"
#include "Platform/JsonParse.h"
#include "Platform/RegularFile.h"
#include "Platform/Url.h"

namespace vesk::UpdateVerifier {
namespace {

using Kind = UpdateError::Kind;

std::string stringMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw UpdateError(Kind::malformed);
  return found->get<std::string>();
}

std::string decoded(const std::string& text) {
  auto bytes = Crypto::base64Decode(text);
  if (!bytes) throw UpdateError(Kind::malformed);
  return std::move(*bytes);
}

// Turns a failed open into an errno value for std::system_error. An ioError carrying 0 becomes
// EIO, because code 0 would read as success.
int errnoOf(const ReadFailure& failure) {
  switch (failure.kind) {
    case ReadFailure::Kind::missing: return ENOENT;
    case ReadFailure::Kind::notRegularFile: return EINVAL;
    case ReadFailure::Kind::ioError: return failure.error != 0 ? failure.error : EIO;
    case ReadFailure::Kind::tooLarge:
    case ReadFailure::Kind::damaged: break;
  }
  return EIO;
}

}  // namespace

ReleaseManifest manifest(std::string_view envelope, std::string_view publicKey) {
  const auto document = JsonParse::parse(envelope);
  if (!document || !document->is_object()) throw UpdateError(Kind::malformed);
  const std::string payload = decoded(stringMember(*document, "payload"));
  const std::string signature = decoded(stringMember(*document, "signature"));
  // The signature is checked before the payload is parsed, so unverified bytes do not reach the
  // manifest decoder.
  if (!Crypto::verifyEd25519(signature, payload, publicKey)) throw UpdateError(Kind::badSignature);
  ReleaseManifest result;
  try {
    result = ReleaseManifest::decode(payload);
  } catch (const std::exception&) {
    throw UpdateError(Kind::malformed);
  }
  const auto url = Url::parse(result.downloadURL);
  if (!url || url->scheme != "https" || !url->host || url->host->empty()) throw UpdateError(Kind::insecureDownload);
  return result;
}

std::string sha256(const std::filesystem::path& file) {
  auto opened = RegularFile::open(file);
  if (!opened) throw std::system_error(errnoOf(opened.failure()), std::generic_category(), file.string());
  const std::string digest = Crypto::sha256(opened->fd(), kDigestBlockBytes);
  std::string hex;
  hex.reserve(digest.size() * 2);
  // Two hex digits and the terminating NUL that snprintf writes.
  char pair[3];
  // The byte must be unsigned: 0x9f prints as "9f", while a negative char would be sign-extended
  // to "ffffff9f" and cut to "ff".
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace vesk::UpdateVerifier
