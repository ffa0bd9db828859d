#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vesk {

// The Codex app-server as the sessions resolver uses it: one `thread/read` batch at a time.
class CodexThreadReader {
 public:
  struct Outcome {
    std::vector<std::string> replies;  // one whole JSON-RPC response per request, in order
    std::optional<std::string> error;  // set when the batch failed; replies are then empty
  };

  virtual ~CodexThreadReader() = default;

  // Sends one `thread/read` request per params value. Returns at once; `done` runs later on the
  // main thread, unless `stop` was requested first.
  virtual void readThreads(std::vector<nlohmann::json> params, std::stop_token stop,
                           std::function<void(Outcome)> done) = 0;

  // The real one: runs `codex app-server` for each batch on a worker thread, each batch limited
  // to `timeout`.
  static std::shared_ptr<CodexThreadReader> appServer(std::chrono::milliseconds timeout);
};

}  // namespace vesk
