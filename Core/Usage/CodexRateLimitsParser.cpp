/*
 * Turns the text of one Codex reply into a ProviderReading in two stages: decode checks the JSON
 * and copies the wanted keys into a plain Decoded, then reading decides what they mean. Bad JSON
 * and wrong types end in one common ParseError, an error object in SetupRequired or a ParseError
 * with Codex's own text. A reply with rate limits goes on to have its windows sorted and its plan
 * type mapped by CodexPlan. Nothing is kept between calls.
 */
#include "Core/Usage/CodexRateLimitsParser.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/JsonFields.h"
#include "Core/Usage/PlanName.h"
#include "Core/Usage/ProviderSetup.h"
#include "Core/Text/TextCase.h"
#include "Platform/StringTable.h"
#include "Platform/JsonParse.h"

namespace vesk {
namespace {

using JsonFields::optionalObject;

struct CodexWindow {
  double usedPercent;
  std::optional<std::int64_t> minutes;
  std::optional<double> resetsAt;  // seconds since 1970
};

// What decode found, before any judgement. hasError and hasRateLimits record that the object was
// there at all, so an error without a message still counts as an error, and limits without windows
// still count as limits.
struct Decoded {
  std::optional<std::string> errorMessage;
  bool hasError = false;
  bool hasRateLimits = false;
  std::optional<std::string> planType;
  std::vector<CodexWindow> windows;  // primary, then secondary
  std::optional<Credits> credits;
  std::int64_t resetCredits = 0;
};

// A balance in the POSIX number form, exactly; 0 when absent or unreadable.
Decimal balance(const std::optional<std::string>& text) {
  if (!text) return Decimal();
  return Decimal::parse(*text).value_or(Decimal());
}

// Reads every key the reply may carry, checking types throughout; throws on any mismatch.
Decoded decode(const nlohmann::json& reply) {
  Decoded decoded;
  JsonFields::object(reply, "reply");
  if (const auto* error = optionalObject(reply, "error")) {
    decoded.hasError = true;
    decoded.errorMessage = JsonFields::optionalString(*error, "message");
  }
  // An error does not end the decoding: result is still read, so a wrong type in there throws and
  // hides the error's own message.
  const auto* result = optionalObject(reply, "result");
  if (!result) return decoded;
  // The reset credits sit beside rateLimits, not inside it, so they are read before the return for
  // missing limits.
  if (const auto* resets = optionalObject(*result, "rateLimitResetCredits")) {
    decoded.resetCredits = JsonFields::optionalInteger(*resets, "availableCount").value_or(0);
  }
  const auto* limits = optionalObject(*result, "rateLimits");
  if (!limits) return decoded;
  decoded.hasRateLimits = true;
  decoded.planType = JsonFields::optionalString(*limits, "planType");
  // An absent window is skipped, so the list holds zero to two entries. The order of the keys
  // matters: it decides ties in the later sort.
  for (const char* key : {"primary", "secondary"}) {
    if (const auto* window = optionalObject(*limits, key)) {
      decoded.windows.push_back({JsonFields::number(*window, "usedPercent"),
                                 JsonFields::optionalInteger(*window, "windowDurationMins"),
                                 JsonFields::optionalNumber(*window, "resetsAt")});
    }
  }
  if (const auto* credits = optionalObject(*limits, "credits")) {
    // The value is dropped; the call is made for its type check, so a hasCredits of the wrong type
    // makes the whole reply unreadable.
    JsonFields::optionalBoolean(*credits, "hasCredits");
    decoded.credits = Credits{balance(JsonFields::optionalString(*credits, "balance")),
                              JsonFields::optionalBoolean(*credits, "unlimited").value_or(false)};
  }
  return decoded;
}

}  // namespace

// No raw value leaves both fields empty. The two "pro" types need fixed multipliers because their
// names carry no digits.
CodexPlan::CodexPlan(const std::optional<std::string>& rawValue) {
  if (!rawValue) return;
  std::string lower = TextCase::lowercased(*rawValue);
  if (lower == "pro") {
    plan = "pro";
    multiplier = 20;
  } else if (lower == "prolite" || lower == "pro_lite") {
    plan = "pro";
    multiplier = 5;
  } else {
    // Other types keep their original spelling, not the lowercased one, and take the multiplier
    // from the text: "Team_5x" stays "Team_5x" with 5.
    plan = rawValue;
    multiplier = PlanName::multiplier(rawValue);
  }
}

namespace CodexRateLimitsParser {

bool isSignInError(std::string_view message) {
  std::string lower(message);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // the bytes of non-ASCII text can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("authentication required") != std::string::npos || lower.find("not logged in") != std::string::npos;
}

ProviderReading reading(std::string_view reply) {
  Decoded decoded;
  // Only the decoding belongs in this try: SetupRequired and ParseError derive from std::exception
  // too, so thrown in here they would be turned into the unreadable text.
  try {
    decoded = decode(JsonParse::parseOrThrow(reply));
  } catch (const std::exception&) {
    throw ParseError(localized("Unreadable Codex response"));
  }
  // The error is judged before the limits, so a reply that carries both is treated as failed.
  if (decoded.hasError) {
    // Codex answers a signed-out account with an error that names authentication: the user can
    // act on that, so it is a setup step and not a failure.
    if (decoded.errorMessage && isSignInError(*decoded.errorMessage)) throw SetupRequired(ProviderSetup::codexSignedOut);
    throw ParseError(decoded.errorMessage ? *decoded.errorMessage : localized("Codex rejected the rate limit request"));
  }
  if (!decoded.hasRateLimits) throw ParseError(localized("Codex returned no limits, run codex once"));

  // Windows without a length sort after every other; the sort keeps primary before secondary.
  std::stable_sort(decoded.windows.begin(), decoded.windows.end(), [](const CodexWindow& a, const CodexWindow& b) {
    // Two windows without a length compare as equal in both directions, which the sort needs for a
    // consistent order. With lengths, a primary of 10080 and a secondary of 300 come out as 300,
    // 10080.
    if (!a.minutes || !b.minutes) return a.minutes.has_value() && !b.minutes.has_value();
    return *a.minutes < *b.minutes;
  });
  ProviderReading result;
  for (const auto& window : decoded.windows) {
    // The id follows the length and not the key the window came under: 300 minutes give
    // "codex-300", no length gives "codex-0".
    result.windows.push_back(UsageWindow{
        .id = "codex-" + std::to_string(window.minutes.value_or(0)),
        .minutes = window.minutes,
        .usedPercent = window.usedPercent,
        .resetsAt = window.resetsAt ? std::optional(Dates::fromSecondsSince1970(*window.resetsAt)) : std::nullopt});
  }
  CodexPlan plan(decoded.planType);
  result.plan = plan.plan;
  result.planMultiplier = plan.multiplier;
  result.credits = decoded.credits;
  result.resetCredits = decoded.resetCredits;
  return result;
}

}  // namespace CodexRateLimitsParser
}  // namespace vesk
