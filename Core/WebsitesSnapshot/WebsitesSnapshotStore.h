#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"

// websites.json in the shared container. The app is its only writer; vesk-widgets reads it.
namespace vesk::WebsitesSnapshotStore {

inline constexpr const char* kFileName = "websites.json";
// Far beyond any plan's site list; a larger file is not ours and reads as absent.
inline constexpr std::size_t kMaxFileBytes = 4u << 20;

// None when the shared container cannot be had.
std::optional<std::filesystem::path> fileURL();

std::string encode(const WebsitesSnapshot& snapshot);
// Throws JsonFields::DecodeError when the text is not JSON or not a whole snapshot.
WebsitesSnapshot decode(std::string_view text);

// Replaces the file atomically. Throws std::filesystem::filesystem_error without a container and
// std::system_error when the write fails; the earlier file then stays.
void save(const WebsitesSnapshot& snapshot);
// The stored snapshot; none without a container, without a file, or when the file cannot be
// read or decoded. Reports nothing.
std::optional<WebsitesSnapshot> load();

}  // namespace vesk::WebsitesSnapshotStore
