/*
 * Keeps a single JSON entry in a file of the shared container and extracts the command from it.
 * save replaces or deletes that file, and previousCommand chains load and commandOf to get the
 * command back. Nothing is cached here, so each load goes to the file again.
 */
#include "Core/Sessions/StatusLineChain.h"

#include <filesystem>

#include "Core/Sessions/UnicodeText.h"
#include "Platform/AtomicFile.h"
#include "Platform/JsonFile.h"
#include "Platform/Paths.h"

namespace vesk::StatusLineChain {

namespace {
constexpr std::size_t kMaxBytes = 1u << 20;
}

std::optional<std::filesystem::path> fileURL() { return Paths::sharedContainerPath() / kFileName; }

void save(const std::optional<nlohmann::json>& entry) {
  auto file = fileURL();
  if (!file) return;
  // Saving no entry deletes the file, so a later load finds none.
  if (!entry) {
    Paths::removeIfPresent(*file);
    return;
  }
  Paths::sharedContainer();  // the app may save before anything else made the container
  // nlohmann sorts object keys; "/" only ever occurs inside strings, so escaping every one is safe.
  std::string compact = entry->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(compact.size());
  for (char c : compact) {
    // "/bin/sh" is stored as "\/bin\/sh", which JSON reads back as the same string.
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  AtomicFile::write(*file, escaped, 0600);
}

std::optional<nlohmann::json> load() {
  auto file = fileURL();
  if (!file) return std::nullopt;
  auto entry = JsonFile::read(*file, kMaxBytes);
  if (!entry || !entry->is_object()) return std::nullopt;
  return std::move(*entry);
}

std::optional<std::string> commandOf(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto type = entry.find("type");
  const auto command = entry.find("command");
  if (type == entry.end() || *type != "command" || command == entry.end() || !command->is_string()) return std::nullopt;
  const auto& text = command->get_ref<const std::string&>();
  if (UnicodeText::trimHorizontalSpace(text).empty()) return std::nullopt;
  // Trimming serves only the blank test; the command is returned with its outer spaces, as a copy
  // that outlives the entry.
  return text;
}

std::optional<std::string> previousCommand() {
  auto entry = load();
  return entry ? commandOf(*entry) : std::nullopt;
}

}  // namespace vesk::StatusLineChain
