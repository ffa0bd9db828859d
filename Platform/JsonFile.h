#pragma once
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Platform/ReadResult.h"
#include "Platform/RegularFile.h"

namespace vesk::JsonFile {

// Reads and parses a JSON file through RegularFile and JsonParse: the failure says whether it was
// missing, not a regular file, too large, unreadable, or damaged (invalid or nested too deeply).
ReadResult<nlohmann::json> read(const std::filesystem::path& path, std::size_t maxBytes = 16u << 20,
                                RegularFile::Links links = RegularFile::Links::follow);

// Serialises `value` and writes it atomically with `mode` (see AtomicFile::write).
// `indent` < 0 writes compact JSON. Throws std::system_error on failure.
void write(const std::filesystem::path& path, const nlohmann::json& value, mode_t mode = 0600, int indent = -1);

}  // namespace vesk::JsonFile
