/*
 * Exercises the store that keeps each agent session as a small JSON file in the Sessions folder of
 * the shared container. Tests that touch the disk first set up a TempHome, then send transitions
 * through apply() or write files by hand, and look at the outcome through load(), loadAll(),
 * loadRecords() or the folder itself. Others pass text straight to decode() and need no folder.
 * Pruning gets its "now" as an argument, so most ages are plain arithmetic on fixed dates.
 */
#include "Core/Sessions/SessionStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Platform/JsonParse.h"
#include "Platform/Paths.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

Dates::Date at(double seconds) { return Dates::fromSecondsSince1970(seconds); }

// The turn starts a minute before the update, so the two dates differ and a mix-up between them
// would show when whole records are compared.
AgentSession session(Provider provider, std::string id, AgentSession::State state, double updated,
                     std::optional<std::string> title = std::nullopt) {
  return {provider, std::move(id), "proj", std::move(title), state, at(updated), at(updated - 60)};
}

// Asks for the path on every call, so it is looked up while the calling test's TempHome is in
// place.
fs::path sessionsDir() { return Paths::sharedContainerPath() / "Sessions"; }

}  // namespace

TEST(SessionStore, SessionIdRule) {
  // The length limit is inclusive: 128 characters pass and 129 do not. "." and ".." are refused
  // only as whole ids, since "..." and "a.b" pass. The last case gives its length explicitly,
  // because otherwise the string would end at the NUL and become the valid id "a".
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"", false},
      {".", false}, {"..", false}, {"...", true}, {"a.b", true}, {"A-z_0.9", true},
      {"a/b", false}, {"a b", false}, {"a\nb", false}, {"caf\xC3\xA9", false}, {"../x", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionStore::isValidSessionID(c.id), c.valid) << c.id;
}

TEST(SessionStore, RecordRoundTripsAndTitleIsOptional) {
  test::TempHome home;
  // A quarter of a second has an exact binary form, so the date can come back from the file
  // without rounding.
  auto record = session(Provider::codex, "t-1", AgentSession::State::waiting, 1'700'000'000.25);
  SessionStore::apply(SessionTransition::upsert(record), Provider::codex, "t-1");
  const fs::path file = sessionsDir() / "codex-t-1.json";
  const std::string bytes = test::readText(file);
  // The record is a single line without even a closing line feed.
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  const auto json = nlohmann::json::parse(bytes);
  EXPECT_FALSE(json.contains("title"));
  EXPECT_DOUBLE_EQ(json["updatedAt"].get<double>(), 1'700'000'000.25);
  EXPECT_EQ(json["state"], "waiting");
  EXPECT_EQ(SessionStore::load(Provider::codex, "t-1"), record);
  // The id of a record is its file name: provider, hyphen, session id and extension.
  EXPECT_EQ(record.id(), "codex-t-1.json");

  auto withNull = json;
  // A null title reads like an absent one, while a null project makes the record undecodable, as
  // the next test shows.
  withNull["title"] = nullptr;
  auto decoded = SessionStore::decode(withNull.dump());
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->title);
}

TEST(SessionStore, UndecodableRecords) {
  // One date is an integer and the other a fraction, so both kinds of number must be accepted. The
  // assertion below proves this base record decodes, so each later refusal comes from the single
  // change made to it.
  const nlohmann::json valid = {{"provider", "claude"}, {"sessionID", "s"}, {"project", "p"},
                                {"state", "done"},      {"updatedAt", 1},    {"turnStartedAt", 1.5}};
  ASSERT_TRUE(SessionStore::decode(valid.dump()));
  const std::pair<const char*, nlohmann::json> changes[] = {
      {"provider", "gemini"}, {"state", "paused"}, {"updatedAt", "2024-01-01"}, {"project", nullptr},
      {"title", 3},           {"sessionID", 7},    {"turnStartedAt", true},
  };
  // Each key is tried with a bad value and then left out. The title is exempt from the second
  // check: erasing it gives back the valid record, which has none.
  for (const auto& [key, value] : changes) {
    auto broken = valid;
    broken[key] = value;
    EXPECT_FALSE(SessionStore::decode(broken.dump())) << key;
    broken.erase(key);
    if (std::string(key) != "title") {
      EXPECT_FALSE(SessionStore::decode(broken.dump())) << key;
    }
  }
  // Well-formed JSON that is not an object and text that is not JSON both give an empty result,
  // not an exception.
  EXPECT_FALSE(SessionStore::decode("[]"));
  EXPECT_FALSE(SessionStore::decode("not json"));
}

// Records are read in one pass without the JSON parser when they look as the hook writes them;
// whatever the text, the answer must be the parser's: the same refusals, the same values.
TEST(SessionStore, DecodingAgreesWithTheParser) {
  // Opens the object and ends in a comma, so whatever follows must start with a member and bring
  // the closing brace with it.
  const std::string members = R"({"provider":"codex","sessionID":"s-1","project":"p","state":"running",)";
  const std::string times = R"("updatedAt":1,"turnStartedAt":2)";
  // What follows the members: the times and more, each followed by "}".
  const std::string rests[] = {
      times,
      times + R"(,"title":"a\"b\\c\/d\n\t\b\f\r")",
      times + R"(,"title":"\u00e9\ud83d\ude00")",
      times + R"(,"title":"\u12")",
      times + R"(,"title":"\x")",
      times + R"(,"title":null)",
      times + R"(,"title":"")",
      times + ",\"title\":\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\"",
      times + ",\"title\":\"\xC0\xAF\"",          // overlong
      times + ",\"title\":\"\xED\xA0\x80\"",      // a surrogate
      times + ",\"title\":\"\xF4\x90\x80\x80\"",  // past U+10FFFF
      times + ",\"title\":\"\xE2\x80\"",          // cut short
      times + ",\"title\":\"a\x01\"",             // a control character
      times + ",\"title\":\"a\x7F\"",
      times + ",\"title\":\"a" + '\0' + "b\"",
      times + R"(,"provider":"claude")",  // repeated: the parser keeps the last
      times + R"(,"state":"gone")",
      times + R"(,"extra":[1,{"a":null}],"more":true,"n":-0.5e-3,"s":"x")",
      times + R"(,"st\u0061te":"done")",
      R"("updatedAt":1)",
      times + ",",
      R"("updatedAt":1 "turnStartedAt":2)",
  };
  // Each text is used for both dates. The list covers valid spellings, values on either side of
  // the largest unsigned 64-bit integer, values too large or too small for a double, and forms
  // such as "01", "1." and ".5" that JSON does not allow.
  const char* const numbers[] = {
      "1700000000.123456", "-0", "300.0", "1E3", "2e+2", "-9.223372036854775808e18", "18446744073709551615",
      "18446744073709551616", "123456789012345678901234567890", "1e400", "1e-400", "01", "1.", ".5", "+1", "1e",
      "0x10", "Infinity", "\"1\"",
  };
  // Starts with the encoder's own output, then varies what surrounds the object: white space,
  // trailing text, a missing brace. The two long literals change the order of the members, and the
  // second also has a provider in the wrong case, which must not match.
  std::vector<std::string> cases{
      SessionStore::encode(session(Provider::claude, "a", AgentSession::State::done, 1'700'000'000.123456, "t")),
      " \t\r\n" + members + times + "}\n ",
      "\xEF\xBB\xBF" + members + times + "}",  // byte order mark
      members + times + "}x",
      members + times + "}{}",
      members + times,
      R"({"sessionID":"s","project":"p","provider":"claude","state":"waiting","turnStartedAt":5,"updatedAt":6})",
      R"({"sessionID":"s","project":"p","provider":"Claude","state":"waiting","turnStartedAt":5,"updatedAt":6})",
      "{}", "", "   ", "{", "null", R"({"provider"})",
  };
  // The brace is added to every rest, so the one ending in a comma becomes an object with a
  // trailing comma.
  for (const auto& rest : rests) cases.push_back(members + rest + "}");
  for (const char* number : numbers)
    cases.push_back(members + R"("updatedAt":)" + number + R"(,"turnStartedAt":)" + number + "}");
  for (const auto& text : cases) {
    std::optional<AgentSession> expected;
    // The expected answer comes from the general parser and the record's own conversion. A text
    // that does not parse and a conversion that throws both leave it empty, which stands for a
    // refusal.
    if (auto json = JsonParse::parse(text)) {
      try {
        expected = json->get<AgentSession>();
      } catch (const std::exception&) {
      }
    }
    // Comparing optionals covers both halves of the rule: two refusals agree, and two records
    // agree only if they are equal.
    EXPECT_EQ(SessionStore::decode(text), expected) << text;
  }
}

TEST(SessionStore, ListingKeepsJsonFilesOfTheAskedProvider) {
  test::TempHome home;
  SessionStore::apply(SessionTransition::upsert(session(Provider::claude, "a", AgentSession::State::running, 100)),
                      Provider::claude, "a");
  SessionStore::apply(SessionTransition::upsert(session(Provider::codex, "b", AgentSession::State::done, 100)),
                      Provider::codex, "b");
  const std::string other = SessionStore::encode(session(Provider::codex, "c", AgentSession::State::done, 100));
  test::writeText(sessionsDir() / "odd-name.json", other);  // listed whatever its name
  // This file and notes.txt hold the same record c as odd-name.json, so listing either of them
  // would make c appear twice below.
  test::writeText(sessionsDir() / "upper.JSON", other);
  test::writeText(sessionsDir() / "notes.txt", other);
  // One unreadable file must not stop the rest from being listed.
  test::writeText(sessionsDir() / "broken.json", "{");
  // Named for Claude: one agent's listing never reads the other's files, whatever they hold.
  test::writeText(sessionsDir() / "claude-d.json",
                  SessionStore::encode(session(Provider::codex, "d", AgentSession::State::done, 100)));
  // Without a hyphen after "claude" the name does not count as Claude's, so the Codex listing does
  // read this file and finds e.
  test::writeText(sessionsDir() / "claudee.json",
                  SessionStore::encode(session(Provider::codex, "e", AgentSession::State::done, 100)));

  // Sorted because a directory is read in no particular order. Duplicates are kept, so a record
  // listed twice fails the comparison.
  auto ids = [](const std::vector<AgentSession>& sessions) {
    std::vector<std::string> result;
    for (const auto& s : sessions) result.push_back(s.sessionID);
    std::sort(result.begin(), result.end());
    return result;
  };
  // Record d shows up only here. The Codex listing skips its file because of the name, and the
  // Claude listing leaves it out because the record inside belongs to Codex.
  EXPECT_EQ(ids(SessionStore::loadAll()), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(ids(SessionStore::loadAll(Provider::codex)), (std::vector<std::string>{"b", "c", "e"}));
  EXPECT_EQ(ids(SessionStore::loadAll(Provider::claude)), (std::vector<std::string>{"a"}));
}

TEST(SessionStore, NoFolderListsNothingAndRemoveOfMissingFileIsSilent) {
  test::TempHome home;
  EXPECT_TRUE(SessionStore::loadAll().empty());
  EXPECT_NO_THROW(SessionStore::apply(SessionTransition::remove(), Provider::claude, "missing"));
  // An ignored transition must not write anything, not even an empty file.
  EXPECT_NO_THROW(SessionStore::apply(SessionTransition::ignore(), Provider::claude, "x"));
  EXPECT_FALSE(fs::exists(sessionsDir() / "claude-x.json"));
}

TEST(SessionStore, InvalidIdTouchesNothing) {
  test::TempHome home;
  auto record = session(Provider::claude, "../../escape", AgentSession::State::running, 100);
  SessionStore::apply(SessionTransition::upsert(record), Provider::claude, "../../escape");
  // Not even the Sessions folder exists afterwards, so the id is refused before anything is
  // created.
  EXPECT_FALSE(fs::exists(sessionsDir()));
  EXPECT_FALSE(fs::exists(Paths::sharedContainerPath().parent_path() / "escape.json"));
}

TEST(SessionStore, UpsertFailureKeepsThePreviousFile) {
  test::TempHome home;
  auto record = session(Provider::claude, "s", AgentSession::State::running, 100);
  SessionStore::apply(SessionTransition::upsert(record), Provider::claude, "s");
  // The change touches only the state, so the comparison at the end tells the old record from the
  // new one by that field.
  auto changed = record;
  changed.state = AgentSession::State::done;
  {
    // The limit is far below the length of a record, so the write must fail and the failure must
    // reach the caller. The inner block ends the limit before the record is read back.
    test::FileSizeLimit tiny(16);
    EXPECT_THROW(SessionStore::apply(SessionTransition::upsert(changed), Provider::claude, "s"), std::system_error);
  }
  EXPECT_EQ(SessionStore::load(Provider::claude, "s"), record);
  EXPECT_EQ(std::distance(fs::directory_iterator(sessionsDir()), fs::directory_iterator()), 1);  // no temporary left
}

// Hidden entries are records like any other: a file whose name starts with a dot is listed and
// pruned, and so is a session whose id starts with one. Only the writers' temporaries are not.
TEST(SessionStore, HiddenRecordsAreListedAndPruned) {
  test::TempHome home;
  // The wall clock's now: the temporary's age is measured by its modification time.
  const double now = Dates::secondsSince1970(std::chrono::system_clock::now());
  // The file is named claude-.dotted.json, so the dot starts the id and not the file name. The
  // hand-written file below covers the other case.
  const auto fresh = session(Provider::claude, ".dotted", AgentSession::State::running, now - 10);
  SessionStore::apply(SessionTransition::upsert(fresh), Provider::claude, ".dotted");
  // A finished record is kept for 86'400 seconds, so at 100'000 this one is due for pruning.
  test::writeText(sessionsDir() / ".hidden.json",
                  SessionStore::encode(session(Provider::codex, "hidden", AgentSession::State::done, now - 100'000)));
  // Holds a perfectly decodable record, so only its name can keep it out of the listing.
  test::writeText(sessionsDir() / ".claude-temp.json.Ab12Cd",
                  SessionStore::encode(session(Provider::claude, "temp", AgentSession::State::running, now)));

  std::vector<std::string> listed;
  for (const auto& s : SessionStore::loadAll()) listed.push_back(s.sessionID);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{".dotted", "hidden"}));

  SessionStore::prune(at(now));
  EXPECT_FALSE(fs::exists(sessionsDir() / ".hidden.json")) << "a stale hidden record is pruned";
  EXPECT_TRUE(SessionStore::load(Provider::claude, ".dotted"));
  EXPECT_TRUE(fs::exists(sessionsDir() / ".claude-temp.json.Ab12Cd")) << "a young temporary is left to its writer";
}

TEST(SessionStore, PruneAtTheLimits) {
  test::TempHome home;
  // Any fixed date will do here, because a record's age is taken from its updatedAt and not from
  // the time of its file.
  const double now = 2'000'000'000;
  // A record goes as soon as its age reaches the window: running is kept at 10'799 seconds and
  // gone at 10'800, done is kept at 86'399 and gone at 86'400. Waiting is only tried well past its
  // end.
  const struct {
    const char* id;
    AgentSession::State state;
    double age;
    bool survives;
  } cases[] = {
      {"run-young", AgentSession::State::running, 10'799, true},
      {"run-old", AgentSession::State::running, 10'800, false},
      {"wait-old", AgentSession::State::waiting, 20'000, false},
      {"done-young", AgentSession::State::done, 86'399, true},
      {"done-old", AgentSession::State::done, 86'400, false},
  };
  // Pruning reads the store itself, or takes the records as read a moment earlier.
  for (const bool fromListing : {false, true}) {
    SCOPED_TRACE(fromListing ? "from a listing" : "reading the store");
    // Written again in each round, since the first pruning has deleted some of them.
    for (const auto& c : cases) {
      SessionStore::apply(SessionTransition::upsert(session(Provider::claude, c.id, c.state, now - c.age)),
                          Provider::claude, c.id);
    }
    // Parses as JSON but lacks every required member. Pruning must leave it alone, as it has no
    // state or date to judge it by.
    test::writeText(sessionsDir() / "junk.json", "{}");
    const auto listed = SessionStore::loadRecords();
    EXPECT_EQ(listed.size(), std::size(cases)) << "the undecodable file is not a record";
    // A null listing makes prune() read the store itself. Both ways must give the same survivors.
    SessionStore::prune(at(now), fromListing ? &listed : nullptr);
    for (const auto& c : cases) EXPECT_EQ(SessionStore::load(Provider::claude, c.id).has_value(), c.survives) << c.id;
    EXPECT_TRUE(fs::exists(sessionsDir() / "junk.json"));
  }
}

// A listing is a moment old: a session it shows as old may have come back to life since, and
// the hook may have written a new old-looking one under a name the listing does not know.
TEST(SessionStore, PruneFromAListingReadsEachOldRecordAgain) {
  test::TempHome home;
  const double now = 2'000'000'000;
  // At 90'000 seconds a finished record is past its window of 86'400, so each of these would be
  // pruned if its file were still the same and known to the listing.
  const auto old = [&](const char* id) { return session(Provider::codex, id, AgentSession::State::done, now - 90'000); };
  for (const char* id : {"revived", "stale"}) SessionStore::apply(SessionTransition::upsert(old(id)), Provider::codex, id);
  const auto listed = SessionStore::loadRecords();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(std::ranges::any_of(listed, [](const auto& r) { return r.name == "codex-stale.json"; }));

  // From here on the listing is out of date: it shows this session as done and 90'000 seconds old,
  // while the file says running and updated just now.
  SessionStore::apply(SessionTransition::upsert(session(Provider::codex, "revived", AgentSession::State::running, now)),
                      Provider::codex, "revived");
  // Just as old as "stale", so the missing name in the listing is the only reason it survives.
  SessionStore::apply(SessionTransition::upsert(old("unlisted")), Provider::codex, "unlisted");
  SessionStore::prune(at(now), &listed);
  EXPECT_TRUE(SessionStore::load(Provider::codex, "revived")) << "read again before deletion";
  EXPECT_FALSE(SessionStore::load(Provider::codex, "stale"));
  EXPECT_TRUE(SessionStore::load(Provider::codex, "unlisted")) << "left to the next pruning";
}

// A Sessions folder that is a link: nothing in its target may be listed, read or deleted.
TEST(SessionStore, LinkedFolderIsNeverFollowed) {
  test::TempHome home;
  const fs::path elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  const auto old = session(Provider::claude, "old", AgentSession::State::done, 1000);
  // A valid record under a proper name, so only the link can keep it from being found.
  test::writeText(elsewhere / "claude-old.json", SessionStore::encode(old));
  // The link needs an existing parent folder, but Sessions itself must not exist yet or its name
  // would be taken.
  fs::create_directories(sessionsDir().parent_path());
  fs::create_directory_symlink(elsewhere, sessionsDir());

  EXPECT_TRUE(SessionStore::loadAll().empty());
  EXPECT_FALSE(SessionStore::load(Provider::claude, "old"));
  SessionStore::apply(SessionTransition::remove(), Provider::claude, "old");
  // The record dates from second 1000, which makes it 999'000 seconds old here and long due if the
  // link were followed.
  SessionStore::prune(at(1'000'000));
  // Removing and pruning pass over a linked folder quietly, but a record that cannot be saved is
  // reported to the caller.
  EXPECT_THROW(SessionStore::apply(SessionTransition::upsert(old), Provider::claude, "new"), std::exception);
  EXPECT_TRUE(fs::exists(elsewhere / "claude-old.json"));
  EXPECT_FALSE(fs::exists(elsewhere / "claude-new.json"));
}

TEST(SessionStore, RecordsAreAlwaysSmallEnoughToReadBack) {
  test::TempHome home;
  // Three ways to be too big: plain length; control characters, which JSON writes as six bytes
  // each, so 40'000 become 240'000; and two-byte characters, where a cut at an arbitrary byte
  // could split one and leave text that no longer decodes.
  for (const std::string& project : {std::string(200'000, 'p'), std::string(40'000, '\x01'), [] {
         std::string text;
         for (int i = 0; i < 30'000; ++i) text += "\xC3\xA9";  // é
         return text;
       }()}) {
    auto record = session(Provider::claude, "big", AgentSession::State::running, 1000);
    record.project = project;
    SessionStore::apply(SessionTransition::upsert(record), Provider::claude, "big");
    const auto loaded = SessionStore::load(Provider::claude, "big");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->project.empty());
    // The project is shortened from its end and otherwise unchanged. The session id must stay
    // whole, because the file is found by it.
    EXPECT_TRUE(project.starts_with(loaded->project));
    EXPECT_EQ(loaded->sessionID, "big");
  }
}

TEST(SessionStore, PruneRemovesOnlyStaleTemporaries) {
  test::TempHome home;
  const auto now = std::chrono::system_clock::now();
  auto record = session(Provider::claude, "s", AgentSession::State::running, Dates::secondsSince1970(now));
  SessionStore::apply(SessionTransition::upsert(record), Provider::claude, "s");
  // The two files that stay despite their age lack the form of a temporary: a dot, a record's file
  // name and a suffix. The cases fix the age limit only to somewhere between one minute and two
  // hours.
  struct Case {
    const char* name;
    std::chrono::minutes age;
    bool removed;
  } cases[] = {
      {".claude-a.json.Ab12Cd", std::chrono::minutes(120), true},
      {".claude-b.json.Ab12Cd", std::chrono::minutes(1), false},  // a writer may still be busy
      {".hidden", std::chrono::minutes(120), false},
      {"notes.txt", std::chrono::minutes(120), false},
  };
  for (const auto& c : cases) {
    // The content is no record, so the outcome depends on name and age alone.
    test::writeText(sessionsDir() / c.name, "{");
    // File times belong to file_clock, whose epoch may differ from that of system_clock, so the
    // age is subtracted from that clock's own now.
    const auto when = std::chrono::file_clock::now() - c.age;
    fs::last_write_time(sessionsDir() / c.name, when);
  }
  SessionStore::prune(now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(sessionsDir() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(SessionStore::load(Provider::claude, "s"));
}

TEST(SessionStore, RemoveDoneDeletesEveryFinishedRecordOfOneAgentOnly) {
  test::TempHome home;
  // Only used to date the records. removeDone() takes no time, so a finished record goes whether
  // it is ten seconds old or past its window.
  const double now = 1'800'000'000;
  const std::vector<AgentSession> records = {
      session(Provider::codex, "old-done", AgentSession::State::done, now - 200'000),  // past its window
      session(Provider::codex, "done", AgentSession::State::done, now - 10),
      session(Provider::codex, "running", AgentSession::State::running, now - 10),
      session(Provider::codex, "waiting", AgentSession::State::waiting, now - 10),
      session(Provider::claude, "claude-done", AgentSession::State::done, now - 10)};
  for (const auto& record : records) SessionStore::apply(SessionTransition::upsert(record), record.provider, record.sessionID);

  SessionStore::removeDone(Provider::codex);

  std::vector<std::string> left;
  // Uses the file name and not the session id, so the provider shows as well:
  // "claude-claude-done.json" is Claude's session "claude-done".
  for (const auto& record : SessionStore::loadAll()) left.push_back(record.id());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"claude-claude-done.json", "codex-running.json", "codex-waiting.json"}));
}
