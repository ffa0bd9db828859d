/*
 * Tests a store that keeps one JSON file in a private folder. Loading returns either a value or a
 * failure with its kind, while saving throws when the file cannot be written. The cases put
 * various obstacles at the path and compare both the kind and the log line, which is captured from
 * standard error. The same store has to cope with its folder changing between calls, so several
 * tests alter the disk while the store exists.
 */
#include "Platform/JsonFileStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

using Counts = std::map<std::string, int>;

mode_t modeOf(const fs::path& path) {
  // Zeroed first, so a failed lstat yields mode 0 after the failure is recorded.
  struct stat info {};
  // lstat looks at the path itself, so a link would show its own mode and not its target's.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Small enough for a test to exceed cheaply: the too large case holds 4096 digits plus the
// characters around them.
constexpr std::size_t kLimit = 4096;

JsonFileStore::Options logged() { return {.maxBytes = kLimit, .durable = false, .log = Log("store-test")}; }

}  // namespace

TEST(JsonFileStore, MakesItsFolderPrivateAndWritesTheFileForItsOwnerOnly) {
  test::TempHome home;
  const fs::path folder = home.root() / "data" / "store";
  const JsonFileStore store(folder, "state.json", logged());
  // Loading a missing file is an ordinary result, and the folder already exists afterwards, before
  // anything was saved.
  EXPECT_TRUE(store.load<Counts>().isMissing());
  EXPECT_EQ(modeOf(folder), 0700u);

  store.save(Counts{{"a", 1}});
  EXPECT_EQ(test::readText(folder / "state.json"), R"({"a":1})");
  EXPECT_EQ(modeOf(folder / "state.json"), 0600u);
  EXPECT_EQ(*store.load<Counts>(), (Counts{{"a", 1}}));
  EXPECT_EQ(store.file(), folder / "state.json");

  // A folder someone opened up is closed again before the next write.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  store.saveText(R"({"b":2})");
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(*store.load<Counts>(), (Counts{{"b", 2}}));
  // Text that is not UTF-8 is replaced, never a reason to lose the write.
  store.save(nlohmann::json{{"name", std::string("caf\xe9")}});
  EXPECT_EQ(store.readJson()->at("name"), "caf\xef\xbf\xbd");
}

// Whatever a crash, a sync client or another program left at the path, a read comes back at once
// with the reason; every reason but a missing file is logged, naming the file.
TEST(JsonFileStore, SaysWhyAFileGaveNothingAndLogsAllButAMissingOne) {
  // Two different log texts share the kind damaged: text that cannot be parsed is damaged, while
  // good JSON of the wrong shape, such as a word where a count belongs, does not decode.
  const struct {
    const char* name;
    std::function<void(const fs::path& file)> make;
    ReadFailure::Kind kind;
    const char* logged;  // nullptr: nothing
  } cases[] = {
      {"missing", [](const fs::path&) {}, ReadFailure::Kind::missing, nullptr},
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, ReadFailure::Kind::notRegularFile,
       "state.json is not a regular file"},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, ReadFailure::Kind::notRegularFile,
       "state.json is not a regular file"},
      {"too large", [](const fs::path& f) { test::writeText(f, R"({"a":)" + std::string(kLimit, '1') + "}"); },
       ReadFailure::Kind::tooLarge, "state.json is too large"},
      {"not JSON", [](const fs::path& f) { test::writeText(f, R"({"a":)"); }, ReadFailure::Kind::damaged,
       "state.json is damaged"},
      {"nested too deeply",
       [](const fs::path& f) { test::writeText(f, std::string(600, '[') + std::string(600, ']')); },
       ReadFailure::Kind::damaged, "state.json is damaged"},
      {"does not decode", [](const fs::path& f) { test::writeText(f, R"({"a":"one"})"); }, ReadFailure::Kind::damaged,
       "state.json does not decode"},
      {"folder unavailable",
       [](const fs::path& f) {
         // The folder gives way to a file of the same name, so the path below it cannot exist.
         // This is an I/O error and not a missing file.
         fs::remove_all(f.parent_path());
         test::writeText(f.parent_path(), "a file where the folder belongs");
       },
       ReadFailure::Kind::ioError, "state.json cannot be read: its folder is unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    const fs::path folder = home.root() / "store";
    fs::create_directories(folder);
    // The obstacle is put in place before the store is made, so the store meets it from the start.
    c.make(folder / "state.json");

    testing::internal::CaptureStderr();
    const auto loaded = JsonFileStore(folder, "state.json", logged()).load<Counts>();
    // The capture is ended before the first ASSERT, which could otherwise leave the test with
    // standard error still redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.failure().kind, c.kind);
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("state.json"), std::string::npos) << log;
    }

    testing::internal::CaptureStderr();
    // Without a log in the options the load fails just the same, but nothing is written about it.
    EXPECT_FALSE(JsonFileStore(folder, "state.json", {.maxBytes = kLimit}).load<Counts>());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("state.json"), std::string::npos)
        << "a quiet store logs nothing";
  }
}

TEST(JsonFileStore, AFailedSaveSaysWhyAndLeavesWhatWasThere) {
  test::TempHome home;
  const fs::path folder = home.root() / "store";
  test::writeText(folder, "a file where the folder belongs");
  const JsonFileStore store(folder, "state.json", logged());
  // Making the store does not throw when its folder is unusable. The empty file path shows the
  // state, and the error comes with the save.
  EXPECT_FALSE(store.file());
  EXPECT_THROW(store.save(Counts{{"a", 1}}), fs::filesystem_error);
  EXPECT_EQ(test::readText(folder), "a file where the folder belongs");

  // A folder in the file's place cannot be replaced by it.
  fs::remove(folder);
  // The store made earlier is used again now that its folder is real, so the save gets as far as
  // the file's own place, where a folder with contents stands.
  test::writeText(folder / "state.json" / "inside", "kept");
  EXPECT_THROW(store.save(Counts{{"a", 1}}), std::system_error);
  EXPECT_EQ(test::readText(folder / "state.json" / "inside"), "kept");
  // The single entry is the state.json folder. A second one would be a temporary file left by the
  // failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(JsonFileStore, ACodecOfTheCallersGetsTheExactTextAndItsFailuresReadAsDamage) {
  test::TempHome home;
  const JsonFileStore store(home.root() / "store", "state.json", logged());
  store.saveText("1.10");
  // As a JSON number 1.10 would lose its last zero, so getting it back unchanged shows that the
  // codec receives the raw text.
  const auto exact = store.load<std::string>([](std::string_view text) { return std::string(text); });
  EXPECT_EQ(*exact, "1.10");

  testing::internal::CaptureStderr();
  // What the codec throws does not reach the caller of load. It becomes a damaged failure, and its
  // message ends up in the log.
  const auto refused = store.load<int>([](std::string_view) -> int { throw std::runtime_error("no digits here"); });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().kind, ReadFailure::Kind::damaged);
  EXPECT_NE(log.find("state.json does not decode: no digits here"), std::string::npos) << log;
}
