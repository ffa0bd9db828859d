/*
 * Reads and replaces one file in a private folder, and every read or save first has
 * Paths::createPrivateDirectory make the folder or correct its mode. Reads are layered: readJson
 * builds on readText, and a failure passes through reported, which may log it and hands it back to
 * become the result. Saves go through saveText and throw instead.
 */
#include "Platform/JsonFileStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "Platform/RegularFile.h"

namespace vesk {

namespace {
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
}  // namespace

JsonFileStore::JsonFileStore(std::filesystem::path folder, std::string fileName, Options options)
    : folder_(std::move(folder)), fileName_(std::move(fileName)), options_(std::move(options)) {}

JsonFileStore JsonFileStore::inSharedContainer(std::string fileName, Options options) {
  return JsonFileStore(Paths::sharedContainerPath(), std::move(fileName), std::move(options));
}

std::optional<std::filesystem::path> JsonFileStore::file() const {
  try {
    Paths::createPrivateDirectory(folder_, kFolderMode);
    return folder_ / fileName_;
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;
  }
}

ReadResult<std::string> JsonFileStore::readText() const {
  try {
    Paths::createPrivateDirectory(folder_, kFolderMode);
  } catch (const std::filesystem::filesystem_error& error) {
    // The exception becomes a ReadFailure here, so a caller of the read methods has one kind of
    // result to check whether the folder or the file failed.
    return reported({ReadFailure::Kind::ioError, error.code().value()},
                    fileName_ + " cannot be read: its folder is unavailable (" + error.code().message() + ")");
  }
  auto text = RegularFile::read(folder_ / fileName_, options_.maxBytes);
  if (!text) return reported(text.failure(), fileName_ + " " + text.failure().describe());
  return text;
}

ReadResult<nlohmann::json> JsonFileStore::readJson() const {
  auto text = readText();
  // readText has already passed this failure through reported, so doing it again here would log
  // one fault twice.
  if (!text) return text.failure();
  auto json = JsonParse::parse(*text);
  if (!json) {
    const ReadFailure damaged{ReadFailure::Kind::damaged, 0};
    return reported(damaged, fileName_ + " " + damaged.describe());
  }
  return std::move(*json);
}

void JsonFileStore::saveText(std::string_view bytes) const {
  Paths::createPrivateDirectory(folder_, kFolderMode);
  AtomicFile::write(folder_ / fileName_, bytes, kFileMode, options_.durable);
}

void JsonFileStore::save(const nlohmann::json& value) const {
  // dump's default error handler throws on invalid UTF-8, which would abandon the save; the
  // replace handler writes U+FFFD instead.
  saveText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

ReadFailure JsonFileStore::reported(ReadFailure failure, const std::string& message) const {
  if (options_.log && !failure.isMissing()) options_.log->error(message);
  return failure;
}

ReadFailure JsonFileStore::undecodable(const std::exception& error) const {
  return reported({ReadFailure::Kind::damaged, 0}, fileName_ + " does not decode: " + error.what());
}

}  // namespace vesk
