#pragma once
#include "App/Providers/CodexAppServer.h"
#include "App/Providers/UsageProviding.h"

namespace vesk {

// Codex limits, read from the app server with "account/rateLimits/read". No cache and no
// fallback: a failure leaves the last stored windows in the snapshot beside the error.
class CodexUsageProvider final : public UsageProviding {
 public:
  explicit CodexUsageProvider(CodexAppServer server = CodexAppServer());

  Provider provider() const override { return Provider::codex; }
  bool isAvailable() const override { return server_.isAvailable(); }
  // Throws the client's failures and the parser's ParseError unchanged.
  ProviderReading fetch(std::stop_token stop) override;

 private:
  CodexAppServer server_;
};

}  // namespace vesk
