#include "Core/Cleanup/CleanupNames.h"

#include <algorithm>

#include "Platform/Cleanup/CleanupStaging.h"
#include "Platform/Uuid.h"

namespace vesk::CleanupNames {
namespace {

bool hasLineTerminator(std::string_view text) {
  for (const char c : text)
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
  // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR in UTF-8.
  return text.find("\xC2\x85") != std::string_view::npos || text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos;
}

// One character that is not ".", LF or CR, then anything without a line break.
bool isLogStem(std::string_view stem) {
  if (stem.empty() || stem.front() == '.' || stem.front() == '\n' || stem.front() == '\r') return false;
  // The first character may be a multi-byte one; only the rest must be free of line breaks.
  std::size_t first = 1;
  const auto lead = static_cast<unsigned char>(stem.front());
  if (lead >= 0xC0) first = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return first <= stem.size() && !hasLineTerminator(stem.substr(first));
}

std::string_view withoutSuffix(std::string_view name, std::string_view suffix) {
  return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : std::string_view();
}

// Strips ".<digits>" from the end; empty when there is none.
std::string_view withoutRotation(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  const auto digits = name.substr(dot + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  return name.substr(0, dot);
}

bool endsAsLog(std::string_view name) {
  const auto stem = withoutSuffix(name, ".log");
  if (!stem.empty() && isLogStem(stem)) return true;
  const auto rotated = withoutRotation(name);
  const auto rotatedStem = rotated.empty() ? std::string_view() : withoutSuffix(rotated, ".log");
  return !rotatedStem.empty() && isLogStem(rotatedStem);
}

}  // namespace

bool isStagingName(std::string_view name) {
  constexpr std::string_view prefix = CleanupStaging::kPrefix;
  return name.starts_with(prefix) && Uuid::parse(name.substr(prefix.size())).has_value();
}

bool isUpdateDirectory(std::string_view name) {
  return name.starts_with(kUpdatePrefix) && Uuid::parse(name.substr(kUpdatePrefix.size())).has_value();
}

bool isTemporaryName(std::string_view name) {
  return !(name.starts_with(".") || name.starts_with("com.apple.") || name.starts_with(kUpdatePrefix) ||
           name == "TemporaryItems" || name == "Cleanup At Startup");
}

bool isLogName(std::string_view name) {
  if (endsAsLog(name)) return true;
  const auto compressed = withoutSuffix(name, ".gz");
  return !compressed.empty() && endsAsLog(compressed);
}

}  // namespace vesk::CleanupNames
