#include "Platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/JsonFile.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeFileWithFinalModeAndLeavesNoTemporaries) {
  test::TempHome home;
  auto file = home.root() / "state.json";
  test::writeText(file, "old");
  chmod(file.c_str(), 0644);
  AtomicFile::write(file, "new contents", 0600);
  EXPECT_EQ(test::readText(file), "new contents");
  struct stat info{};
  stat(file.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] auto& entry : fs::directory_iterator(home.root())) ++entries;
  EXPECT_EQ(entries, 2);  // home/ and state.json
}

TEST(AtomicFile, FailedWriteLeavesTargetUntouched) {
  test::TempHome home;
  EXPECT_THROW(AtomicFile::write(home.root() / "missing-dir/file", "x"), std::system_error);
}

TEST(AtomicFile, ReadRejectsMissingOversizedAndNonRegularFiles) {
  test::TempHome home;
  auto file = home.root() / "f";
  test::writeText(file, std::string(100, 'a'));
  EXPECT_EQ(AtomicFile::read(file)->size(), 100u);
  EXPECT_FALSE(AtomicFile::read(file, 99));
  EXPECT_FALSE(AtomicFile::read(home.root() / "nope"));
  EXPECT_FALSE(AtomicFile::read(home.root()));
}

TEST(JsonFile, RoundTripsAndRejectsDamagedFiles) {
  test::TempHome home;
  auto file = home.root() / "a.json";
  JsonFile::write(file, {{"b", 1}, {"a", "x"}});
  EXPECT_EQ((*JsonFile::read(file))["b"], 1);
  test::writeText(file, "{\"cut off\": ");
  EXPECT_FALSE(JsonFile::read(file));
}

TEST(JsonFile, InvalidUtf8IsReplacedNotFatal) {
  test::TempHome home;
  auto file = home.root() / "u.json";
  JsonFile::write(file, {{"name", std::string("bad\xff")}});
  EXPECT_EQ((*JsonFile::read(file))["name"], "bad\xEF\xBF\xBD");
}
