#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace vesk {

// Talks to `codex app-server` over JSON-RPC lines: one child per call, the handshake
// (initialize, initialized) and then one request per params value; it returns the raw reply
// lines in request order, each a result or an error object for the caller to read. Calls are
// blocking (run them off the main thread), share nothing and may overlap.
//
// Failures: ProbeError "codex CLI not found", "codex app-server exited without a response",
// "codex app-server timed out"; ProcessRunner::LaunchError when the child cannot start;
// std::system_error when writing or reading fails; ProcessRunner::CancellationError when
// `stop` is triggered. Whatever the outcome, standard input is closed and the child ended and
// reaped before the call returns.
class CodexAppServer {
 public:
  using Locator = std::function<std::optional<std::filesystem::path>()>;
  static constexpr std::chrono::milliseconds kTimeout{25'000};

  // A JSON-RPC error reply to request().
  struct RpcError : std::runtime_error {
    RpcError(const std::string& message, std::optional<std::int64_t> errorCode)
        : std::runtime_error(message), code(errorCode) {}
    std::optional<std::int64_t> code;
  };

  explicit CodexAppServer(std::chrono::milliseconds timeout = kTimeout, Locator locate = {});

  std::chrono::milliseconds timeout() const { return timeout_; }
  // Whether a codex executable can be found.
  bool isAvailable() const;

  // One request per element of `params`, all with `method`. Empty `params`: an empty result
  // without starting anything.
  std::vector<std::string> requestBatch(const std::string& method, const std::vector<nlohmann::json>& params,
                                        std::stop_token stop = {}) const;

  // One request: the reply's "result" (null when it has none), or RpcError carrying the
  // reply's "error"."message". An unreadable reply is a ProbeError.
  nlohmann::json request(const std::string& method, const nlohmann::json& params, std::stop_token stop = {}) const;

  // The first folders of the child's PATH: ~/.local/bin, /opt/homebrew/bin, /usr/local/bin.
  static const std::vector<std::string>& searchDirectories();
  // The child's environment: ours, with PATH = searchDirectories, /usr/bin, /bin, then the
  // folders of our own PATH that are not already there.
  static std::map<std::string, std::string> childEnvironment();

  // A reply line longer than this is dropped like any unreadable line, so a runaway peer
  // cannot make us hold its output.
  static constexpr std::size_t kMaxLineBytes = 32u << 20;

  // The conversation itself, with finished request lines; `count` replies (ids 2…count+1) are
  // awaited. Exposed for tests that drive a scripted peer.
  static std::vector<std::string> exchange(const std::filesystem::path& executable,
                                           const std::vector<std::string>& lines, std::size_t count,
                                           std::chrono::milliseconds timeout, std::stop_token stop = {},
                                           std::size_t maxLineBytes = kMaxLineBytes);

 private:
  std::chrono::milliseconds timeout_;
  Locator locate_;
};

}  // namespace vesk
