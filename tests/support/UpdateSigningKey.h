#pragma once
#include <string>
#include <string_view>

namespace vesk::test {

// An Ed25519 key pair made for one test, standing in for the publisher's key: it signs
// manifests the way the update server does.
class UpdateSigningKey {
 public:
  UpdateSigningKey();

  const std::string& publicKey() const { return publicKey_; }  // 32 raw bytes
  std::string sign(std::string_view payload) const;            // 64 raw bytes

  // {"payload": base64(payload), "signature": base64(signature of payload)}.
  std::string envelope(std::string_view payload) const;
  // The envelope document for explicit texts (for tampered or odd envelopes).
  static std::string envelope(std::string_view payloadText, std::string_view signatureText);

 private:
  std::string publicKey_;
  std::string secretKey_;
};

// A manifest payload with these values; `extra` is spliced in before the closing brace.
std::string manifestJson(const std::string& version, long long build, long long minimumBuild,
                         const std::string& downloadURL = "https://downloads.example.test/Vesk.tar.gz",
                         const std::string& sha256 = std::string(64, 'a'), const std::string& extra = "");

}  // namespace vesk::test
