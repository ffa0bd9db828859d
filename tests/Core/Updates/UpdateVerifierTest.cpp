/*
 * Checks that a release manifest is accepted only from a correctly signed envelope, and that files
 * are digested properly. An envelope is a JSON object holding the payload and its signature, both
 * in base64, and the signature covers the decoded payload bytes. Rejected envelopes surface as
 * UpdateError with a kind, while files that cannot be digested raise std::system_error. The tests
 * sign with their own UpdateSigningKey and pass its public half to the verifier.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "Core/Updates/UpdateVerifier.h"
#include "Platform/Crypto.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdateSigningKey.h"

namespace vesk {
namespace {

using Kind = UpdateError::Kind;
using test::manifestJson;
using test::UpdateSigningKey;

// An empty result means the envelope was accepted. Only UpdateError is caught, so a JSON or
// decoding exception that escaped the verifier untranslated would fail the test instead of passing
// as a rejection.
std::optional<Kind> failureOf(const std::string& envelope, const std::string& key) {
  try {
    UpdateVerifier::manifest(envelope, key);
    return std::nullopt;
  } catch (const UpdateError& error) {
    return error.kind();
  }
}

TEST(UpdateVerifier, AcceptsOnlyWhatTheKeySignedExactly) {
  const UpdateSigningKey key, other;
  const std::string payload = manifestJson("1.4.0", 140, 100);
  // The signature is made over the raw payload, not over its base64 text. Keeping both encoded
  // parts at hand lets a case alter one and leave the other intact.
  const std::string signature = Crypto::base64(key.sign(payload));
  const std::string payloadText = Crypto::base64(payload);
  struct Case {
    const char* name;
    std::string envelope;
    std::optional<Kind> failure;
  };
  // The two-argument envelope() only assembles given texts, while the one-argument form signs its
  // payload. Text that cannot be decoded is malformed; text that decodes but does not verify, even
  // at the wrong length, is badSignature. The added space would be harmless as JSON, yet it
  // changes the signed bytes. The later rows are validly signed and fail on content: a missing
  // minimum gets no default, and the download address must start with lower-case "https".
  const Case cases[] = {
      {"signed", key.envelope(payload), std::nullopt},
      {"key order and spacing of the envelope are free",
       "{ \"signature\" : \"" + signature + "\",\n \"payload\": \"" + payloadText + "\", \"extra\": 1 }", std::nullopt},
      {"not JSON", "payload=" + payloadText, Kind::malformed},
      {"not an object", "[\"" + payloadText + "\"]", Kind::malformed},
      {"no signature", "{\"payload\": \"" + payloadText + "\"}", Kind::malformed},
      {"signature not text", "{\"payload\": \"" + payloadText + "\", \"signature\": 5}", Kind::malformed},
      {"line break in the payload text",
       UpdateSigningKey::envelope(payloadText.substr(0, 8) + "\n" + payloadText.substr(8), signature), Kind::malformed},
      {"character outside the alphabet", UpdateSigningKey::envelope(payloadText, "*" + signature.substr(1)),
       Kind::malformed},
      {"padding missing", UpdateSigningKey::envelope(payloadText, signature.substr(0, signature.size() - 2)),
       Kind::malformed},
      {"another key", other.envelope(payload), Kind::badSignature},
      {"one byte more than was signed (trailing white space)",
       UpdateSigningKey::envelope(Crypto::base64(payload + " "), signature), Kind::badSignature},
      {"short signature", UpdateSigningKey::envelope(payloadText, Crypto::base64("short")), Kind::badSignature},
      {"signed but not a manifest", key.envelope("{\"version\": \"1.4.0\"}"), Kind::malformed},
      {"signed without a minimum build",
       key.envelope(R"({"version":"1","build":2,"publishedAt":"2026-03-01T08:15:30Z",)"
                    R"("downloadURL":"https://x.test/a","sha256":"ab"})"),
       Kind::malformed},
      {"build not a whole number",
       key.envelope(R"({"version":"1","build":2.5,"minimumBuild":1,"publishedAt":"2026-03-01T08:15:30Z",)"
                    R"("downloadURL":"https://x.test/a","sha256":"ab"})"),
       Kind::malformed},
      {"fractional seconds",
       key.envelope(R"({"version":"1","build":2,"minimumBuild":1,"publishedAt":"2026-03-01T08:15:30.5Z",)"
                    R"("downloadURL":"https://x.test/a","sha256":"ab"})"),
       Kind::malformed},
      {"a note that is not text", key.envelope(manifestJson("1", 2, 1, "https://x.test/a", "ab", R"("notes":{"en":1})")),
       Kind::malformed},
      {"http download", key.envelope(manifestJson("1", 2, 1, "http://x.test/Vesk.tar.gz")), Kind::insecureDownload},
      {"upper-case scheme", key.envelope(manifestJson("1", 2, 1, "HTTPS://x.test/Vesk.tar.gz")),
       Kind::insecureDownload},
      {"no scheme", key.envelope(manifestJson("1", 2, 1, "x.test/Vesk.tar.gz")), Kind::insecureDownload},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.envelope, key.publicKey()), c.failure) << c.name;
}

TEST(UpdateVerifier, DecodesTheVerifiedPayload) {
  const UpdateSigningKey key;
  // The manifest has an extra member named "unknown", which must be ignored so that fields can be
  // added later without breaking this reader.
  const auto manifest = UpdateVerifier::manifest(
      key.envelope(manifestJson("1.4.0", 140, 100, "https://x.test/Vesk-1.4.0.tar.gz", "ABCDEF",
                                R"("notes":{"en":"Faster.","cs":"Rychlejší."},"unknown":[1,2])")),
      key.publicKey());
  EXPECT_EQ(manifest.version, "1.4.0");
  EXPECT_EQ(manifest.build, 140);
  EXPECT_EQ(manifest.minimumBuild, 100);
  // 1772352930 is 2026-03-01 08:15:30 UTC.
  EXPECT_EQ(manifest.publishedAt, ReleaseManifest::Date{std::chrono::seconds(1772352930)});
  EXPECT_EQ(manifest.downloadURL, "https://x.test/Vesk-1.4.0.tar.gz");
  // The digest text is kept as written, in upper case here. UpdateVerifier::sha256() returns lower
  // case, so comparing the two has to allow for letter case.
  EXPECT_EQ(manifest.sha256, "ABCDEF");
  EXPECT_EQ(manifest.notesFor("cs_CZ.UTF-8"), "Rychlejší.");

  // Leaving the member out and setting it to null both mean that there are no notes; neither is an
  // error.
  for (const char* notes : {"", R"("notes":null)"}) {
    const auto plain = UpdateVerifier::manifest(
        key.envelope(manifestJson("1.4.0", 140, 100, "https://x.test/a", "ab", notes)), key.publicKey());
    EXPECT_FALSE(plain.notes.has_value()) << notes;
  }
  // A numeric zone is an internet date-time too.
  const auto offset = UpdateVerifier::manifest(
      key.envelope(R"({"version":"1","build":2,"minimumBuild":1,"publishedAt":"2026-03-01T09:15:30+01:00",)"
                   R"("downloadURL":"https://x.test/a","sha256":"ab"})"),
      key.publicKey());
  // 09:15:30 at +01:00 is 08:15:30 UTC, so equality shows that the offset is applied and not
  // merely skipped.
  EXPECT_EQ(offset.publishedAt, manifest.publishedAt);
}

std::string hex(std::string_view bytes) {
  std::string text;
  // Two digits and the terminating zero that snprintf writes.
  char pair[3];
  // The loop variable must be unsigned. As a negative char, 0x80 would widen to ffffff80, and the
  // three-byte buffer would keep only "ff".
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(UpdateVerifier, DigestsFilesInBlocksAndRefusesWhatIsNotAFile) {
  test::TempHome home;
  constexpr std::size_t block = UpdateVerifier::kDigestBlockBytes;
  // The sizes sit on the edges of the block loop: nothing to read, less than a block, exactly one,
  // one byte into the second, and two full blocks with a third one byte short.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, block, block + 1, 3 * block - 1}) {
    std::string content(size, '\0');
    // The cast keeps the low eight bits: i = 1 gives 7919 >> 5 = 247, so the content includes
    // bytes outside ASCII.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 5);
    const auto file = home.root() / ("data-" + std::to_string(size));
    test::writeText(file, content);
    // The expected value is computed over the whole content in one call, so block-wise reading
    // must not affect the digest.
    EXPECT_EQ(UpdateVerifier::sha256(file), hex(Crypto::sha256(content))) << size;
  }
  // This is the well-known SHA-256 of empty input. The loop compares two results of the program
  // itself; this line ties them to a fixed value. It needs the "data-0" file written by the loop.
  EXPECT_EQ(UpdateVerifier::sha256(home.root() / "data-0"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_THROW(UpdateVerifier::sha256(home.root() / "missing"), std::system_error);
  const auto fifo = home.root() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // a plain open would hang the test.
  EXPECT_THROW(UpdateVerifier::sha256(fifo), std::system_error);  // refused, not waited on
}

}  // namespace
}  // namespace vesk
