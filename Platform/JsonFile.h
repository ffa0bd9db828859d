#pragma once
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

namespace vesk::JsonFile {

// Parses a JSON file; none when it is missing, too large or not valid JSON.
std::optional<nlohmann::json> read(const std::filesystem::path& path, std::size_t maxBytes = 16u << 20);

// Serialises `value` and writes it atomically with `mode` (see AtomicFile::write).
// `indent` < 0 writes compact JSON. Throws std::system_error on failure.
void write(const std::filesystem::path& path, const nlohmann::json& value, mode_t mode = 0600, int indent = -1);

}  // namespace vesk::JsonFile
