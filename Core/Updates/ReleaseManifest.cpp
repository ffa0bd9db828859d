/*
 * Turns the manifest's JSON into a ReleaseManifest and picks release notes by language. decode
 * reads the fields in turn and throws at the first bad one, so a caller never receives a
 * half-filled manifest. notesFor works on the decoded map and relies on languageCode to cut a
 * locale down to its key.
 */
#include "Core/Updates/ReleaseManifest.h"

#include "Platform/Dates.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"

namespace vesk {
namespace {

// RFC 3339 to the second: the shared ISO 8601 reader without its fractions and its "±HHMM" zones.
ReleaseManifest::Date internetDate(const std::string& text) {
  // An offset such as "+02:00" has its colon third from the end, while "+0200" does not and is
  // refused. The size test keeps the index from wrapping on short text.
  const bool plain = text.find('.') == std::string::npos &&
                     (text.ends_with('Z') || (text.size() > 6 && text[text.size() - 3] == ':'));
  const auto date = plain ? Dates::parseIso8601(text) : std::nullopt;
  // The separator is looked at only after parsing succeeded; a space in place of the "T" is
  // refused.
  if (!date || text[10] != 'T') throw JsonFields::DecodeError("publishedAt is not an internet date-time");
  return *date;
}

}  // namespace

std::string languageCode(std::string_view locale) {
  // Without a separator the search gives npos and substr keeps the whole text, so "de" stays "de".
  return std::string(locale.substr(0, locale.find_first_of("_-.@")));
}

std::optional<std::string> ReleaseManifest::notesFor(std::string_view locale) const {
  if (!notes) return std::nullopt;
  std::string wanted = languageCode(locale);
  // Covers "" and locales that begin with a separator. "C.UTF-8" yields "C" instead, which
  // normally has no entry and so reaches the English fallback below.
  if (wanted.empty()) wanted = "en";
  if (const auto found = notes->find(wanted); found != notes->end()) return found->second;
  if (const auto english = notes->find("en"); english != notes->end()) return english->second;
  return std::nullopt;
}

ReleaseManifest ReleaseManifest::decode(std::string_view json) {
  const auto document = JsonParse::parse(json);
  if (!document) throw JsonFields::DecodeError("the manifest is not JSON");
  const auto& object = JsonFields::object(*document, "manifest");
  ReleaseManifest manifest;
  manifest.version = JsonFields::string(object, "version");
  manifest.build = JsonFields::integer(object, "build");
  manifest.minimumBuild = JsonFields::integer(object, "minimumBuild");
  manifest.publishedAt = internetDate(JsonFields::string(object, "publishedAt"));
  manifest.downloadURL = JsonFields::string(object, "downloadURL");
  manifest.sha256 = JsonFields::string(object, "sha256");
  if (const auto* notes = JsonFields::optionalObject(object, "notes")) {
    std::map<std::string, std::string> byLanguage;
    for (const auto& [language, text] : notes->items()) {
      if (!text.is_string()) throw JsonFields::DecodeError("a note is not text");
      byLanguage.emplace(language, text.get<std::string>());
    }
    // Set only when the key is there, so absent notes stay distinct from an empty map in
    // comparisons, though notesFor returns none for both.
    manifest.notes = std::move(byLanguage);
  }
  return manifest;
}

}  // namespace vesk
