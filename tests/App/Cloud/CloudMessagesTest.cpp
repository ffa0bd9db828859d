/*
 * Feeds JSON text to the cloud message types and checks which answers decode, to what values, and
 * which are refused. Most checks go through decoded(), which turns a DecodeError into an empty
 * optional, so accepted and refused bodies can stand in one table. Dates and integers get tables
 * of their own because their limits are the finest. The account type is also written to its cache
 * form and read back, which uses other member names than the server's answer.
 */
#include <gtest/gtest.h>

#include <functional>

#include "App/Cloud/AppleSignInStart.h"
#include "App/Cloud/CloudDecoder.h"
#include "App/Cloud/CloudLogin.h"
#include "App/Cloud/CloudMe.h"
#include "App/Cloud/CloudNotificationSettings.h"
#include "App/Cloud/CloudSiteHistory.h"
#include "App/Cloud/CloudSiteStatus.h"
#include "App/Cloud/EmailSignInStart.h"
#include "Platform/Dates.h"

namespace vesk {
namespace {

using Date = CloudDecoder::Date;

Date at(double secondsSince1970) { return Dates::fromSecondsSince1970(secondsSince1970); }

// Decodes `body` as T; none when it is refused.
template <class T>
std::optional<T> decoded(const std::string& body) {
  try {
    return CloudDecoder::decode<T>(body);
  } catch (const JsonFields::DecodeError&) {
    return std::nullopt;
  }
}

// A date needs the T, whole seconds with optional fraction digits, and either Z or an offset with
// a colon. Offsets are taken off to reach UTC: 03:45:30.5 at -04:30 is 08:15:30.5Z, which is base
// + 0.5. The calendar is checked too, so 29 February is refused in 2026 and accepted in 2028.
TEST(CloudDecoder, DatesAreInternetDateTimes) {
  const double base = 1772352930;  // 2026-03-01T08:15:30Z
  const std::vector<std::pair<const char*, std::optional<double>>> cases = {
      {"2026-03-01T08:15:30Z", base},
      {"2026-03-01T08:15:30.250Z", base + 0.25},
      {"2026-03-01T09:15:30+01:00", base},
      {"2026-03-01T03:45:30.5-04:30", base + 0.5},
      {"2026-03-01 08:15:30", std::nullopt},
      {"2026-03-01T08:15:30", std::nullopt},
      {"2026-03-01T08:15:30+0100", std::nullopt},
      {"2026-03-01T08:15:30.Z", std::nullopt},
      {"2026-02-29T08:15:30Z", std::nullopt},
      {"2028-02-29T08:15:30Z", 1835424930},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T08:15:30Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto date = CloudDecoder::parseDate(text);
    // Stops at the first case whose presence is wrong, so *expected below is read only when it
    // holds a value.
    ASSERT_EQ(date.has_value(), expected.has_value()) << text;
    if (date) {
      EXPECT_EQ(*date, at(*expected)) << text;
    }
  }
  // Checks the path through a JSON member, where the refusal is an exception whose message quotes
  // the unreadable text. If date() returned normally, FAIL would end the test.
  try {
    CloudDecoder::date(nlohmann::json{{"at", "2026-03-01 08:15:30"}}, "at");
    FAIL() << "a space instead of the T must not decode";
  } catch (const JsonFields::DecodeError& error) {
    EXPECT_STREQ(error.what(), "Unreadable date 2026-03-01 08:15:30");
  }
}

TEST(CloudMessages, AccountAnswerIsDecodedStrictly) {
  const nlohmann::json full = nlohmann::json::parse(
      R"({"email":"a@privaterelay.example","plan":"free","max_sites":3,"min_interval_minutes":5,
          "allowed_channels":[],"history_days":7,"added_later":{"x":1}})");
  const CloudMe expected{"a@privaterelay.example", "free", 3, 5, {}, 7};
  EXPECT_EQ(decoded<CloudMe>(full.dump()), expected) << "unknown members are ignored, [] is an empty list";

  // Returns the full account with one member changed, so each refusal in the table can be traced
  // to that one change. A discarded value is the signal to erase the member, which keeps "missing"
  // apart from null: null is a value that is stored and sent.
  auto with = [&](const char* key, nlohmann::json value) {
    auto changed = full;
    if (value.is_discarded()) changed.erase(key);
    else changed[key] = std::move(value);
    return changed.dump();
  };
  const auto gone = nlohmann::json::value_t::discarded;
  // The value is written as 3.0 in the text, so the decoder meets a number with a fraction part
  // and has to see that it is integral.
  EXPECT_EQ(decoded<CloudMe>(with("max_sites", 3.0))->maxSites, 3) << "an integral number is an integer";
  // Each body has a single fault. 1e19 is a whole number but lies above the largest signed 64-bit
  // value, about 9.22e18. The last two hold a complete account, yet are refused because the top
  // level must be one object with nothing but that in the text.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"history_days missing", with("history_days", nlohmann::json(gone))},
      {"history_days null", with("history_days", nullptr)},
      {"fractional max_sites", with("max_sites", 2.5)},
      {"max_sites past 64 bits", with("max_sites", 1e19)},
      {"max_sites as text", with("max_sites", "3")},
      {"boolean plan", with("plan", true)},
      {"channel that is not text", with("allowed_channels", {"email", 1})},
      {"invalid UTF-8", "{\"email\":\"\xFF\",\"plan\":\"p\",\"max_sites\":1,\"min_interval_minutes\":1,"
                        "\"allowed_channels\":[],\"history_days\":1}"},
      {"cut off", full.dump().substr(0, 40)},
      {"an array", "[" + full.dump() + "]"},
      {"trailing text", full.dump() + " {}"},
  };
  for (const auto& [name, body] : refused) EXPECT_EQ(decoded<CloudMe>(body), std::nullopt) << name;
}

// Integers are the JSON numbers whose integral value fits 64 signed bits, decided on the text:
// one past the largest must fail instead of wrapping round to the most negative, and one below
// the smallest instead of rounding to it as a double.
TEST(CloudMessages, MaxSitesPastEitherEndOfSixtyFourBitsDoesNotDecode) {
  // Splices the number in as raw text. Building the body from a JSON value would turn forms such
  // as 9.21e18 into a double first, and the exact digits under test would be lost.
  auto account = [](const std::string& maxSites) {
    return decoded<CloudMe>(R"({"email":"a@example.com","plan":"free","max_sites":)" + maxSites +
                            R"(,"min_interval_minutes":5,"allowed_channels":[],"history_days":7})");
  };
  // Several cases are ones a double would get wrong. -9223372036854776832 is 1024 below the
  // minimum, halfway between two doubles, and would round to the minimum and be accepted.
  // 9.2233720368547758e18 is 9223372036854775800, which fits, but as a double becomes 2^63, which
  // does not. -92233720368547758080e-1 has too many digits before its exponent is applied, yet
  // equals the minimum exactly.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"9.21e18", 9'210'000'000'000'000'000},
      {"-9.223372036854775808e18", INT64_MIN},
      {"9.223372036854775808e18", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"-9223372036854776832", std::nullopt},
      {"-9.223372036854775809e18", std::nullopt},
      {"-9223372036854775808.5", std::nullopt},
      {"-92233720368547758080e-1", INT64_MIN},
      {"9223372036854775807.0", INT64_MAX},
      {"9.2233720368547758e18", 9'223'372'036'854'775'800},
  };
  for (const auto& [text, expected] : cases) {
    const auto me = account(text);
    ASSERT_EQ(me.has_value(), expected.has_value()) << text;
    if (me) {
      EXPECT_EQ(me->maxSites, *expected) << text;
    }
  }
}

// The cache form has names such as maxSites where the server sends max_sites, so the two forms
// cannot be read by the same names. Changing a cache name makes stored documents unreadable,
// because a missing member throws instead of getting a default.
TEST(CloudMessages, CachedAccountUsesMemberNames) {
  const CloudMe me{"ann@example.com", "pro", 20, 1, {"email", "telegram"}, 30};
  const auto document = me.cacheDocument();
  EXPECT_EQ(document, nlohmann::json::parse(R"({"email":"ann@example.com","plan":"pro","maxSites":20,
      "minIntervalMinutes":1,"allowedChannels":["email","telegram"],"historyDays":30})"));
  EXPECT_EQ(CloudMe::fromCache(document), me);
  auto partial = document;
  partial.erase("historyDays");
  EXPECT_THROW(CloudMe::fromCache(partial), JsonFields::DecodeError);
}

TEST(CloudMessages, SignInAnswers) {
  const auto lower = decoded<CloudLogin>(R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Desk"},"token":"t"})");
  const auto upper = decoded<CloudLogin>(R"({"device":{"id":"6F1C2B0A-3D4E-4F50-8A9B-0C1D2E3F4A5B","name":"Desk"},"token":"t"})");
  ASSERT_TRUE(lower && upper);
  // The two ids differ only in letter case and must name the same device, so they are compared as
  // parsed values and not as text.
  EXPECT_EQ(lower->device, upper->device);
  EXPECT_EQ(decoded<CloudLogin>(R"({"device":{"id":"not-a-uuid","name":"Desk"},"token":"t"})"), std::nullopt);
  EXPECT_EQ(decoded<CloudLogin>(R"({"device":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"Desk"}})"),
            std::nullopt);
  // An empty attempt id is a valid text. For the Apple start the address must also parse as a URL,
  // so a plain phrase is refused below.
  EXPECT_EQ(decoded<EmailSignInStart>(R"({"attempt_id":""})")->attemptId, "");
  EXPECT_EQ(decoded<AppleSignInStart>(R"({"attempt_id":"a","authorize_url":"https://appleid.example/auth?x=1"})")
                ->authorizeUrl,
            "https://appleid.example/auth?x=1");
  EXPECT_FALSE(decoded<AppleSignInStart>(R"({"attempt_id":"a","authorize_url":"not a url"})").has_value());
}

TEST(CloudMessages, SiteStatusesAndHistory) {
  const std::string status = R"({"site":{"id":"6f1c2b0a-3d4e-4f50-8a9b-0c1d2e3f4a5b","name":"","url":"https://a.example/",
      "keyword":"","enabled":true,"interval_minutes":5},"health":"down","last_checked_at":"2026-03-01T08:15:30Z",
      "last_status_code":503,"last_latency_ms":250,"last_problem_kind":"http_status","last_problem_detail":"",
      "last_certificate_expiry":null})";
  const auto list = CloudDecoder::decodeList<CloudSiteStatus>("[" + status + "]");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].lastStatusCode, 503);
  EXPECT_EQ(list[0].lastCheckedAt, at(1772352930));
  EXPECT_EQ(list[0].lastCertificateExpiry, std::nullopt);

  // Puts an intact status in front of the changed one, so a failure can come only from the second
  // entry and shows that one bad entry is enough to lose the list.
  auto without = [&](const char* key) {
    auto value = nlohmann::json::parse(status);
    value.erase(key);
    return "[" + status + "," + value.dump() + "]";
  };
  EXPECT_THROW(CloudDecoder::decodeList<CloudSiteStatus>(without("last_problem_kind")), JsonFields::DecodeError)
      << "one bad status fails the whole list";
  // Here the list survives, as a site without a last check time is a valid status. The problem
  // kind above has no such freedom.
  EXPECT_EQ(CloudDecoder::decodeList<CloudSiteStatus>(without("last_checked_at")).size(), 2u);

  // Leaves out uptime_7d and gives uptime_30d as the integer 1, while the empty hourly list is
  // present. A missing uptime decodes to no value, but a missing latency list refuses the whole
  // history, as the check after the incidents shows.
  const auto history = CloudDecoder::decode<CloudSiteHistory>(R"({"uptime_24h":0.99,"uptime_30d":1,
      "latency_24h":[{"at":"2026-03-01T08:15:30.250Z","latency_ms":12.5}],"latency_7d_hourly":[],
      "incidents":[{"started_at":"2026-03-01T08:00:00Z","reason":"HTTP 503"},
                   {"started_at":"2026-02-01T08:00:00Z","ended_at":"2026-02-01T09:00:00Z","reason":"timeout"}]})");
  EXPECT_EQ(history.uptime24h, 0.99);
  EXPECT_EQ(history.uptime7d, std::nullopt);
  EXPECT_EQ(history.latency24h, (std::vector<CloudLatencyPoint>{{at(1772352930.25), 12.5}}));
  ASSERT_EQ(history.incidents.size(), 2u);
  // The first incident has no ended_at and decodes to no end time; the second one's end, 09:00 UTC
  // on 1 February, is 1769936400.
  EXPECT_EQ(history.incidents[0].endedAt, std::nullopt);
  EXPECT_EQ(history.incidents[1].endedAt, at(1769936400));
  EXPECT_FALSE(decoded<CloudSiteHistory>(R"({"latency_7d_hourly":[],"incidents":[]})").has_value());

  EXPECT_EQ(decoded<CloudNotificationSettings>(R"({"telegram_chat_id":"","has_custom_bot_token":false})"),
            (CloudNotificationSettings{"", false}));
  // The number 1 is not taken as true: the flag has to be a JSON boolean.
  EXPECT_FALSE(decoded<CloudNotificationSettings>(R"({"telegram_chat_id":"1","has_custom_bot_token":1})").has_value());
}

}  // namespace
}  // namespace vesk
