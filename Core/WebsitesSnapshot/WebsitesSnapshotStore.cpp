#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/JsonFields.h"
#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "Platform/RegularFile.h"

namespace vesk::WebsitesSnapshotStore {

std::optional<std::filesystem::path> fileURL() {
  try {
    return Paths::sharedContainer() / kFileName;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string encode(const WebsitesSnapshot& snapshot) {
  const nlohmann::json json = snapshot;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WebsitesSnapshot decode(std::string_view text) {
  auto json = JsonParse::parse(text);
  if (!json) throw JsonFields::DecodeError("the file is not valid JSON");
  return json->get<WebsitesSnapshot>();
}

void save(const WebsitesSnapshot& snapshot) {
  auto file = fileURL();
  if (!file) {
    throw std::filesystem::filesystem_error("App Group container is unavailable",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  // Rewritten after every poll and harmless to lose in a power cut: no sync on the main thread.
  AtomicFile::write(*file, encode(snapshot), 0600, /*durable=*/false);
}

std::optional<WebsitesSnapshot> load() {
  auto file = fileURL();
  if (!file) return std::nullopt;
  auto text = RegularFile::read(*file, kMaxFileBytes);
  if (!text) return std::nullopt;
  try {
    return decode(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vesk::WebsitesSnapshotStore
