/*
 * Moves a snapshot between memory and its JSON file in the shared container. Saving encodes the
 * whole snapshot before the file store gets the text, and loading turns a failed result into none.
 * Path, save and load all go through jsonFile, so they agree on name, size limit and durability.
 */
#include "Core/WebsitesSnapshot/WebsitesSnapshotStore.h"

#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Platform/JsonFileStore.h"
#include "Platform/JsonParse.h"

namespace vesk::WebsitesSnapshotStore {

namespace {

// Rewritten after every poll and harmless to lose in a power cut: no sync on the main thread.
JsonFileStore jsonFile() {
  return JsonFileStore::inSharedContainer(kFileName, {.maxBytes = kMaxFileBytes, .durable = false});
}

}  // namespace

std::optional<std::filesystem::path> fileURL() { return jsonFile().file(); }

std::string encode(const WebsitesSnapshot& snapshot) {
  const nlohmann::json json = snapshot;
  // Compact output. Invalid UTF-8, in a site name for instance, becomes the replacement character;
  // the library's default handler would throw and nothing would be saved.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WebsitesSnapshot decode(std::string_view text) {
  auto json = JsonParse::parse(text);
  if (!json) throw JsonFields::DecodeError("the file is not valid JSON");
  return json->get<WebsitesSnapshot>();
}

void save(const WebsitesSnapshot& snapshot) { jsonFile().saveText(encode(snapshot)); }

std::optional<WebsitesSnapshot> load() {
  auto snapshot = jsonFile().load<WebsitesSnapshot>();
  if (!snapshot) return std::nullopt;
  return std::move(*snapshot);
}

}  // namespace vesk::WebsitesSnapshotStore
