/*
 * Asks the app server for the rate limits with one empty-object parameter, so exactly one reply
 * line comes back to be parsed.
 */
#include "App/Providers/CodexUsageProvider.h"

#include "Core/Usage/CodexRateLimitsParser.h"

namespace vesk {

CodexUsageProvider::CodexUsageProvider(CodexAppServer server) : server_(std::move(server)) {}

ProviderReading CodexUsageProvider::fetch(std::stop_token stop) {
  auto replies = server_.requestBatch("account/rateLimits/read", {nlohmann::json::object()}, stop);
  return CodexRateLimitsParser::reading(replies.front());
}

}  // namespace vesk
