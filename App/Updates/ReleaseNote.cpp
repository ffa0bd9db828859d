/*
 * Reads one release from JSON and picks the text of its notes for a locale.
 */
#include "App/Updates/ReleaseNote.h"

#include "App/Cloud/CloudDecoder.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Platform/JsonFields.h"

namespace vesk {
namespace {

// The service spells keys in snake case; a key spelled like the field is read too.
std::string_view keyIn(const nlohmann::json& object, std::string_view snake, std::string_view camel) {
  // The snake case key wins when both are present. With neither, the camel case key is passed on
  // and the field's reader deals with its absence.
  return JsonFields::member(object, snake) ? snake : camel;
}

}  // namespace

std::optional<std::string> ReleaseNote::notesFor(std::string_view locale) const {
  // The fallback goes one way: a Czech locale with empty Czech notes gets the English text, but
  // another locale with empty English notes gets none, even if Czech notes exist.
  const std::string& chosen = languageCode(locale) == "cs" && !notesCs.empty() ? notesCs : notesEn;
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

ReleaseNote ReleaseNote::decode(const nlohmann::json& value) {
  const auto& object = JsonFields::object(value, "release");
  ReleaseNote note;
  note.version = JsonFields::string(object, "version");
  note.build = JsonFields::integer(object, "build");
  note.publishedAt = CloudDecoder::date(object, keyIn(object, "published_at", "publishedAt"));
  note.notesCs = JsonFields::string(object, keyIn(object, "notes_cs", "notesCs"));
  note.notesEn = JsonFields::string(object, keyIn(object, "notes_en", "notesEn"));
  return note;
}

}  // namespace vesk
