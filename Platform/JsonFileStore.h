#pragma once
#include <cstddef>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Log.h"
#include "Platform/ReadResult.h"

namespace vesk {

// One JSON file of Vesk's own in a private folder (snapshot.json, websites.json and
// claude-limits.json in the shared container). The folder is made, or given mode 0700, whenever
// the file is needed; the file is read through RegularFile within a size limit (a FIFO, a device
// or a huge file is refused, never waited on), parsed through JsonParse and replaced whole
// through AtomicFile with mode 0600. A read that gives nothing says why in its ReadFailure: the
// folder cannot be had (ioError with its errno), the file's own failure, or damaged when it is not
// JSON or does not decode. With a log, every failure but a missing file is logged as well, naming
// the file. Safe on any thread; the store holds no state between calls.
class JsonFileStore {
 public:
  struct Options {
    std::size_t maxBytes = 0;  // a larger file is not ours and reads as tooLarge
    // false: written without a sync, for caches rewritten all the time whose loss in a power cut
    // is harmless (see AtomicFile::write); the rename still keeps them whole.
    bool durable = true;
    std::optional<Log> log;  // none: failures go to the caller only
  };

  JsonFileStore(std::filesystem::path folder, std::string fileName, Options options);
  // `fileName` in the shared container of the app, the widget host and vesk-hook.
  static JsonFileStore inSharedContainer(std::string fileName, Options options);

  // The file's path; none when its folder cannot be made.
  std::optional<std::filesystem::path> file() const;
  const std::string& fileName() const { return fileName_; }

  ReadResult<std::string> readText() const;
  ReadResult<nlohmann::json> readJson() const;
  // What `decode` makes of the file's text; a decode that throws gives damaged.
  template <class T, class Decode>
  ReadResult<T> load(Decode&& decode) const {
    auto text = readText();
    if (!text) return text.failure();
    try {
      return decode(std::string_view(*text));
    } catch (const std::exception& error) {
      return undecodable(error);
    }
  }
  // The file's JSON through from_json; a decode that throws gives damaged.
  template <class T>
  ReadResult<T> load() const {
    auto json = readJson();
    if (!json) return json.failure();
    try {
      return json->template get<T>();
    } catch (const std::exception& error) {
      return undecodable(error);
    }
  }

  // Replaces the file atomically; the earlier file stays when this throws:
  // std::filesystem::filesystem_error when the folder cannot be had, std::system_error when the
  // write fails.
  void saveText(std::string_view bytes) const;
  // The value as compact JSON; text that is not UTF-8 is replaced rather than refused.
  void save(const nlohmann::json& value) const;

 private:
  // Logs `message` when there is a log and the file is there, and hands `failure` back.
  ReadFailure reported(ReadFailure failure, const std::string& message) const;
  ReadFailure undecodable(const std::exception& error) const;

  std::filesystem::path folder_;
  std::string fileName_;
  Options options_;
};

}  // namespace vesk
