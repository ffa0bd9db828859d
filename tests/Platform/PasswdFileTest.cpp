#include "Platform/PasswdFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempHome.h"

namespace vesk {
namespace {

TEST(PasswdFile, FindsTheFirstWellFormedEntryOfTheUser) {
  const std::string users =
      "root:x:0:0:root:/root:/bin/bash\n"
      "+@nis::::::\n"                               // a compat line, no uid
      "bad:x:1000\n"                                // too few fields
      "long:x:1000:1000:Gecos:/home/long:/bin/sh:extra\n"  // too many
      "near:x:10000:1000::/home/near:/bin/sh\n"     // 10000 is not 1000
      "sign:x:+1000:1000::/home/sign:/bin/sh\n"     // not a plain number
      "ana:x:1000:1000:Ana,,,:/home/ana:/bin/bash\n"
      "again:x:1000:1000::/home/again:/bin/sh\n"
      "rel:x:2000:2000::home/rel:/bin/sh\n"
      "none:x:3000:3000:::/bin/sh\n"
      "last:x:4000:4000::/home/last:";  // no line end
  struct Case {
    uid_t uid;
    std::optional<std::string> home;
  } cases[] = {
      {0, "/root"},
      {1000, "/home/ana"},
      {10000, "/home/near"},
      {2000, std::nullopt},  // a relative home is no home
      {3000, std::nullopt},
      {4000, "/home/last"},
      {5000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswdFile::homeIn(users, c.uid), c.home) << c.uid;
}

TEST(PasswdFile, ReadsItsFileAndNothingElse) {
  test::TempHome home;
  const auto file = home.root() / "passwd";
  EXPECT_EQ(PasswdFile::homeOf(1000, file), std::nullopt);
  test::writeText(file, "ana:x:1000:1000::/home/ana:/bin/bash\n");
  EXPECT_EQ(PasswdFile::homeOf(1000, file), "/home/ana");
  // A pipe at the path must not hold the caller.
  const auto pipe = home.root() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(PasswdFile::homeOf(1000, pipe), std::nullopt);
}

}  // namespace
}  // namespace vesk
