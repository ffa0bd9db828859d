#include "Platform/JsonFile.h"

#include "Platform/AtomicFile.h"

namespace vesk::JsonFile {

std::optional<nlohmann::json> read(const std::filesystem::path& path, std::size_t maxBytes) {
  auto bytes = AtomicFile::read(path, maxBytes);
  if (!bytes) return std::nullopt;
  auto value = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void write(const std::filesystem::path& path, const nlohmann::json& value, mode_t mode, int indent) {
  // Replace invalid UTF-8 rather than throw: outside text must never make a save fail.
  AtomicFile::write(path, value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace), mode);
}

}  // namespace vesk::JsonFile
