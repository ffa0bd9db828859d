#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk {

// One published release in the service's release-notes list, with its notes in Czech and
// English. Identified by `build`.
struct ReleaseNote {
  using Date = std::chrono::system_clock::time_point;

  std::string version;
  std::int64_t build = 0;
  Date publishedAt;
  std::string notesCs;
  std::string notesEn;

  bool operator==(const ReleaseNote&) const = default;

  // Czech for a Czech locale, else English; English when the Czech text is empty; none when
  // the chosen text is empty.
  std::optional<std::string> notesFor(std::string_view locale) const;

  // One object of the list, through the cloud service's decoder: "version", "build",
  // "published_at", "notes_cs", "notes_en" (each also spelled like the field), all required.
  // Throws JsonFields::DecodeError.
  static ReleaseNote decode(const nlohmann::json& value);
};

}  // namespace vesk
