#include <optional>

#include "App/Agents/CodexThreadReader.h"
#include "App/Providers/CodexAppServer.h"
#include "Platform/ProcessRunner.h"
#include "PlatformUI/BackgroundWork.h"

namespace vesk {
namespace {

// One app-server conversation per batch, on a queue of its own so the main thread never waits
// for the child; the reply hops back to the main thread.
class AppServerThreadReader final : public CodexThreadReader {
 public:
  explicit AppServerThreadReader(std::chrono::milliseconds timeout) : server_(timeout) {}

  void readThreads(std::vector<nlohmann::json> params, std::stop_token stop,
                   std::function<void(Outcome)> done) override {
    work_.run(
        nullptr,
        [server = server_, params = std::move(params), stop](std::stop_token) -> std::optional<Outcome> {
          Outcome outcome;
          try {
            outcome.replies = server.requestBatch("thread/read", params, stop);
          } catch (const ProcessRunner::CancellationError&) {
            return std::nullopt;
          } catch (const std::exception& error) {
            outcome.error = error.what();
          }
          return outcome;
        },
        [stop, done = std::move(done)](std::optional<Outcome> outcome) {
          if (outcome && !stop.stop_requested()) done(std::move(*outcome));
        });
  }

 private:
  CodexAppServer server_;
  BackgroundWork work_{"app.halvendrik.Vesk.session-metadata"};
};

}  // namespace

std::shared_ptr<CodexThreadReader> CodexThreadReader::appServer(std::chrono::milliseconds timeout) {
  return std::make_shared<AppServerThreadReader>(timeout);
}

}  // namespace vesk
