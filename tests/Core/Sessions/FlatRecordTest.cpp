#include "Core/Sessions/FlatRecord.h"

#include <gtest/gtest.h>

#include "Core/Sessions/SessionStore.h"
#include "Platform/Paths.h"
#include "tests/support/TempHome.h"

using namespace vesk;

namespace {

Dates::Date at(double seconds) { return Dates::fromSecondsSince1970(seconds); }

}  // namespace

// Records as the hook writes them (through the store, to their file) are read in the one pass,
// not by the parser behind it: with and without a title, with the one-letter escapes and
// non-ASCII the hook writes as they are.
TEST(FlatRecord, ReadsTheRecordsTheHookWrites) {
  test::TempHome home;
  const AgentSession records[] = {
      {Provider::claude, "s-1", "/home/me/work \"one\"", "caf\xC3\xA9 \xE2\x80\x94 \"quoted\" \\ path/\n\ttabbed",
       AgentSession::State::running, at(1'700'000'000.123456), at(1'699'999'940.5)},
      {Provider::codex, "t-2", "proj", std::nullopt, AgentSession::State::waiting, at(1'700'000'100), at(0)},
  };
  for (const auto& record : records) {
    SessionStore::apply(SessionTransition::upsert(record), record.provider, record.sessionID);
    const std::string bytes = test::readText(Paths::sharedContainerPath() / "Sessions" / record.id());
    EXPECT_EQ(FlatRecord::read(bytes), record) << bytes;
  }
}

// A "\u" escape is the parser's: the one pass gives up, and the store still reads the record.
TEST(FlatRecord, LeavesAUnicodeEscapeToTheParser) {
  const std::string text =
      R"({"provider":"codex","sessionID":"s","project":"p","title":"caf\u00e9","state":"done","updatedAt":1,)"
      R"("turnStartedAt":1})";
  EXPECT_EQ(FlatRecord::read(text), std::nullopt);
  const auto decoded = SessionStore::decode(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->title, "caf\xC3\xA9");
}
