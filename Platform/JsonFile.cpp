#include "Platform/JsonFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/JsonParse.h"

namespace vesk::JsonFile {

ReadResult<nlohmann::json> read(const std::filesystem::path& path, std::size_t maxBytes, RegularFile::Links links) {
  auto bytes = RegularFile::read(path, maxBytes, links);
  if (!bytes) return bytes.failure();
  auto value = JsonParse::parse(*bytes);
  if (!value) return ReadFailure{ReadFailure::Kind::damaged, 0};
  return std::move(*value);
}

void write(const std::filesystem::path& path, const nlohmann::json& value, mode_t mode, int indent) {
  // Replace invalid UTF-8 rather than throw: outside text must never make a save fail.
  AtomicFile::write(path, value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace), mode);
}

}  // namespace vesk::JsonFile
