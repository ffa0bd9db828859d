#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The fixed facts of updating: where the service answers, the key its manifests are signed
// with, and the running version and build. Chosen at build time, never read from a setting:
// a setting would let any local writer redirect updates.
namespace vesk::UpdateConfiguration {

// `apiBaseURL` is the cloud service's "https://<host>/api/v1/" (CloudClient::liveBaseURL).
std::string manifestURL(std::string_view apiBaseURL);      // …/releases/latest?platform=linux&channel=stable
std::string releaseNotesURL(std::string_view apiBaseURL);  // …/releases/notes?platform=linux&channel=stable

// The publisher's 32-byte Ed25519 public key, from the build's key file (CMake option
// VESK_UPDATE_PUBLIC_KEY_FILE: 44 characters of standard base64).
std::string publicKey();

// The running program's version, "?" when the build has none.
std::string currentVersion();
// The running build number (CMake option VESK_BUILD_NUMBER, checked to be positive there).
std::int64_t currentBuild();

// A build text read by the rule of the running build: an optional "+" or "-" and at least one
// decimal digit, nothing else, within 64 bits; anything else is 0.
std::int64_t parseBuild(std::string_view text);

}  // namespace vesk::UpdateConfiguration
