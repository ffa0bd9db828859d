#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Usage/UsageSnapshot.h"
#include "Platform/JsonFileStore.h"

// snapshot.json in the shared container: the usage snapshot the app writes for vesk-widgets
// and for its own next start. The app is its only writer.
namespace vesk::SnapshotStore {

inline constexpr const char* kFileName = "snapshot.json";

// The file: at most 8 MiB, failures other than a missing file logged. It is a cache rewritten
// every pass, so it is written without a sync: a file torn by a power cut does not decode, counts
// as absent and is replaced by the next pass.
JsonFileStore jsonFile();
// None when the shared container cannot be had.
std::optional<std::filesystem::path> fileURL();

// The stored snapshot; none (never an error) when the container or the file is missing or the
// file does not decode. Failures other than a missing file are logged.
std::optional<UsageSnapshot> load();

// The file's text, compact, with every credit balance written digit for digit.
std::string encode(const UsageSnapshot& snapshot);
// A snapshot from the file's text, credit balances exactly as written. Throws
// JsonFields::DecodeError when the text is not JSON or does not decode.
UsageSnapshot decode(std::string_view text);

// Writes the snapshot compactly and atomically. Throws std::filesystem::filesystem_error without
// a container, std::system_error when the write fails.
void save(const UsageSnapshot& snapshot);

}  // namespace vesk::SnapshotStore
