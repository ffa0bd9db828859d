#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The cloud service's statement about the newest release, as verified from a signed envelope
// (UpdateVerifier). `downloadURL` is the release's update archive, always https once verified;
// `sha256` is its digest as hexadecimal text, compared after lower-casing.
struct ReleaseManifest {
  using Date = std::chrono::system_clock::time_point;

  std::string version;
  std::int64_t build = 0;
  std::int64_t minimumBuild = 0;
  Date publishedAt;
  std::string downloadURL;
  std::string sha256;
  std::optional<std::map<std::string, std::string>> notes;  // by language code ("en", "cs")

  bool operator==(const ReleaseManifest&) const = default;

  // The notes for a locale identifier ("cs_CZ.UTF-8", "de", ""): its language's entry, else
  // the English one, else none. A locale without a language reads as English.
  std::optional<std::string> notesFor(std::string_view locale) const;

  // The signed payload's JSON: every key but "notes" required, unknown keys ignored,
  // "publishedAt" an RFC 3339 date-time to the second. Throws JsonFields::DecodeError.
  static ReleaseManifest decode(std::string_view json);
};

// The language part of a locale identifier: "cs" for "cs_CZ.UTF-8" or "cs-CZ"; "" for "".
std::string languageCode(std::string_view locale);

}  // namespace vesk
