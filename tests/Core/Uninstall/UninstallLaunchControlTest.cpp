/*
 * Tests how a launch-agent file is read and how its job is stopped through launchctl. A shell
 * script in a temporary folder plays launchctl: it logs its arguments and gives prepared answers,
 * so a test can check both the failure and the exact commands. The expected order of a stop is to
 * compare the job file with the given label and identities, print the loaded job, boot it out, and
 * print again to confirm that it is gone. Two plain tests cover the label rule and the wording of
 * the not-loaded answer.
 */
#include "Core/Uninstall/UninstallLaunchControl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/ProcessRunner.h"
#include "Platform/PropertyList.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "tests/support/ApplicationBundles.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TempHome.h"
#include "tests/support/UninstallChecks.h"

using namespace vesk;
using test::failureOf;
namespace fs = std::filesystem;

namespace {

class UninstallLaunchControlTest : public ::testing::Test {
 protected:
  test::TempHome temporary;
  fs::path base = fs::canonical(temporary.root());
  fs::path agents = base / "home/Library/LaunchAgents";
  fs::path program = base / "Applications/Foo.app/Contents/MacOS/foo-agent";
  fs::path plist = agents / "com.example.foo.agent.plist";
  fs::path launchctl = base / "bin/launchctl";
  fs::path calls = base / "calls";

  // Each test starts with a valid job file and an existing program, since stop() takes the
  // identity of both.
  void SetUp() override {
    fs::create_directories(agents);
    test::writeText(program, "#!/bin/sh\n");
    writeJob("com.example.foo.agent", program.native());
  }

  void writeJob(const std::string& label, const std::string& programPath) {
    test::writeText(plist, test::infoPlist({{"Label", label}, {"Program", programPath}}));
  }

  // A launchctl that records its arguments and answers "print" with `print` (status and
  // text, the second print with `after`) and "bootout" with success.
  void fakeLaunchctl(int printStatus, const std::string& printText, int afterStatus = 113,
                     const std::string& afterText = "") {
    // Each call is a new process, so the script keeps its state in files: the first print creates
    // the .printed marker, and later prints find it and give the second answer. The first answer
    // goes to standard error and the second to standard output, so the code under test has to look
    // at both. The texts stand between single quotes in the script and must not contain one.
    const std::string script = "#!/bin/sh\necho \"$@\" >> '" + calls.native() +
                               "'\n"
                               "case \"$1\" in\n"
                               "  bootout) exit 0 ;;\n"
                               "  print) if [ -e '" + calls.native() + ".printed' ]; then printf '%s' '" + afterText +
                               "'; exit " + std::to_string(afterStatus) +
                               "; fi; touch '" + calls.native() + ".printed'; printf '%s' '" + printText +
                               "' >&2; exit " + std::to_string(printStatus) + " ;;\n"
                               "esac\nexit 1\n";
    // Writing a new script clears neither the log nor the marker. A test that does this twice has
    // to remove both in between.
    test::writeText(launchctl, script);
    fs::permissions(launchctl, fs::perms(0755));
  }

  // The message names the effective user, so it is built at run time.
  std::string notFound(const std::string& label) const {
    return "Could not find service \"" + label + "\" in domain for user gui: " + std::to_string(::geteuid()) + "\n";
  }

  std::vector<std::string> called() const {
    std::vector<std::string> lines;
    // Without a log the script was never run, which gives an empty list.
    if (!fs::exists(calls)) return lines;
    std::istringstream text(test::readText(calls));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // Takes both identities at the moment of the call, so they match the files. Tests of a replaced
  // file pass an older identity themselves.
  void stop() {
    UninstallLaunchControl::stop(plist, "com.example.foo.agent", UninstallFiles::stamp(plist).identity,
                                 UninstallFiles::stamp(program).identity, launchctl);
  }

  std::string target() const { return "gui/" + std::to_string(::geteuid()) + "/com.example.foo.agent"; }
};

}  // namespace

TEST(UninstallLaunchControlRules, Labels) {
  for (const char* valid : {"com.example.agent", "a", "A-1.b"}) EXPECT_TRUE(UninstallLaunchControl::validLabel(valid));
  // Underscores, which the reading test below also refuses, blanks, the path names "." and "..",
  // and 256 characters are not valid in a label.
  for (const std::string& invalid : std::vector<std::string>{"", ".", "..", "com.example_agent", "com example", "é", std::string(256, 'a')})
    EXPECT_FALSE(UninstallLaunchControl::validLabel(invalid)) << invalid;
}

TEST_F(UninstallLaunchControlTest, ReadsTheLabelAndTheProgram) {
  auto job = UninstallLaunchControl::read(plist, false);
  EXPECT_EQ(job.label, "com.example.foo.agent");
  EXPECT_EQ(job.program, program);

  // Without a Program key the first element of ProgramArguments is the program.
  test::writeText(plist, test::infoPlist({{"Label", "com.example.foo.agent"}},
                                         "<key>ProgramArguments</key><array><string>" + program.native() +
                                             "</string><string>--daemon</string></array>"));
  EXPECT_EQ(UninstallLaunchControl::read(plist, false).program, program);

  struct Bad {
    std::string plist;
    UninstallFailure failure;
  };
  // Each file breaks one rule: no arguments, a relative program, a program path with "..", a bad
  // label, no label, and a root that is not a dictionary.
  for (const Bad& bad :
       {Bad{test::infoPlist({{"Label", "com.example.foo.agent"}}, "<key>ProgramArguments</key><array/>"),
            UninstallFailure::unsafe},
        Bad{test::infoPlist({{"Label", "com.example.foo.agent"}, {"Program", "bin/foo"}}), UninstallFailure::unsafe},
        Bad{test::infoPlist({{"Label", "com.example.foo.agent"}, {"Program", "/a/../foo"}}), UninstallFailure::unsafe},
        Bad{test::infoPlist({{"Label", "com.example_foo"}, {"Program", program.native()}}), UninstallFailure::unsafe},
        Bad{test::infoPlist({{"Program", program.native()}}), UninstallFailure::unsafe},
        Bad{"<plist><array/></plist>", UninstallFailure::unsafe}}) {
    test::writeText(plist, bad.plist);
    EXPECT_EQ(failureOf([&] { UninstallLaunchControl::read(plist, false); }), bad.failure) << bad.plist;
  }
  // Text that cannot be parsed raises the parser's own error, not an UninstallFailure, so a caller
  // has to expect both.
  test::writeText(plist, "not a property list");
  EXPECT_THROW(UninstallLaunchControl::read(plist, false), PropertyList::Error);
}

TEST_F(UninstallLaunchControlTest, RefusesJobFilesThatAreNotPlainFilesOfThisUser) {
  // The valid content is kept and written back, so that each refusal below is due to the kind of
  // file, its owner or its size.
  const std::string job = test::readText(plist);
  fs::remove(plist);
  // The link points at nothing until the next line writes its target; after that it leads to a
  // valid job and is still refused.
  fs::create_symlink(base / "elsewhere.plist", plist);
  test::writeText(base / "elsewhere.plist", job);
  EXPECT_EQ(failureOf([&] { UninstallLaunchControl::read(plist, false); }), UninstallFailure::unsafe);
  fs::remove(plist);

  test::writeText(plist, job);
  // A second name for the same file raises its link count to two, which is enough for a refusal.
  fs::create_hard_link(plist, agents / "second");
  EXPECT_EQ(failureOf([&] { UninstallLaunchControl::read(plist, false); }), UninstallFailure::unsafe);
  fs::remove(agents / "second");

  // Giving a file to another user needs root privileges; without them the ASSERT ends the test
  // here.
  ASSERT_EQ(::chown(plist.c_str(), 12345, 12345), 0);
  EXPECT_EQ(failureOf([&] { UninstallLaunchControl::read(plist, true); }), UninstallFailure::unsafe);
  // Without its owner restored, the file could be refused below for the owner and not for its
  // size.
  ASSERT_EQ(::chown(plist.c_str(), ::geteuid(), ::getegid()), 0);

  // The padding brings the file to 262145 bytes, one more than is accepted. The blanks follow the
  // closing tag, so the content itself stays valid.
  for (const std::string& text : {std::string(), job + std::string(262145 - job.size(), ' ')}) {
    test::writeText(plist, text);
    EXPECT_EQ(failureOf([&] { UninstallLaunchControl::read(plist, false); }), UninstallFailure::unsafe);
  }
  // Exactly 262144 bytes, the largest size accepted.
  test::writeText(plist, job + std::string(262144 - job.size(), ' '));
  EXPECT_NO_THROW(UninstallLaunchControl::read(plist, false));
}

// The first print already says that the job is unknown, so there is no bootout and no second
// print.
TEST_F(UninstallLaunchControlTest, AJobThatIsNotLoadedIsAlreadyStopped) {
  fakeLaunchctl(113, notFound("com.example.foo.agent"));
  EXPECT_NO_THROW(stop());
  EXPECT_EQ(called(), (std::vector<std::string>{"print " + target()}));
}

TEST_F(UninstallLaunchControlTest, StopsOnlyTheLoadedJobOfThisFileAndProgram) {
  const std::string loaded = "com.example.foo.agent = {\n\tpath = " + plist.native() + "\n\tprogram = " +
                             program.native() + "\n}\n";
  // The first print shows the job with this path and program, and the second, after the bootout,
  // no longer finds it.
  fakeLaunchctl(0, loaded, 113, notFound("com.example.foo.agent"));
  EXPECT_NO_THROW(stop());
  EXPECT_EQ(called(), (std::vector<std::string>{"print " + target(), "bootout " + target(), "print " + target()}));

  struct Case {
    int status;
    std::string text;
    int afterStatus;
    UninstallFailure failure;
  };
  // In order: the loaded job runs another program, the message names another service, print fails
  // for another reason, and the job is still loaded after the bootout. Only the first counts as
  // unsafe; the others leave the state of the job unknown or unchanged.
  for (const Case& c : {Case{0, "\tpath = " + plist.native() + "\n\tprogram = /usr/bin/other\n", 113, UninstallFailure::unsafe},
                        Case{113, notFound("com.example.other"), 113, UninstallFailure::unavailable},
                        Case{1, "error", 113, UninstallFailure::unavailable},
                        Case{0, loaded, 0, UninstallFailure::unavailable}}) {
    // Without removing the log and the marker, the first print of this case would give the second
    // answer and the log would still hold earlier calls.
    fs::remove(calls);
    fs::remove(calls.native() + ".printed");
    fakeLaunchctl(c.status, c.text, c.afterStatus, loaded);
    EXPECT_EQ(failureOf([&] { stop(); }), c.failure) << c.text;
    // Only the last case, with a second status of 0, gets as far as the bootout. The other three
    // must end after a single print.
    if (c.afterStatus != 0) {
      EXPECT_EQ(called(), (std::vector<std::string>{"print " + target()})) << "nothing was booted out: " << c.text;
    }
  }
}

TEST_F(UninstallLaunchControlTest, AReplacedJobFileOrLabelStopsNothing) {
  fakeLaunchctl(113, notFound("com.example.foo.agent"));
  const CleanupIdentity before = UninstallFiles::stamp(plist).identity;
  // Moved, not deleted: the old file keeps its inode, so the new file at the same path cannot
  // receive the same identity.
  fs::rename(plist, base / "kept.plist");
  writeJob("com.example.foo.agent", program.native());
  EXPECT_EQ(failureOf([&] {
              UninstallLaunchControl::stop(plist, "com.example.foo.agent", before,
                                           UninstallFiles::stamp(program).identity, launchctl);
            }),
            UninstallFailure::changed);
  // Here the identities are current and only the label differs from the one in the file.
  EXPECT_EQ(failureOf([&] {
              UninstallLaunchControl::stop(plist, "com.example.other", UninstallFiles::stamp(plist).identity,
                                           UninstallFiles::stamp(program).identity, launchctl);
            }),
            UninstallFailure::changed);
  // Both mismatches are found before launchctl is run at all.
  EXPECT_TRUE(called().empty());
}

TEST_F(UninstallLaunchControlTest, AHangingLaunchctlIsEndedAndNoLaunchctlIsALaunchError) {
  // The script ignores TERM, and so do the sleeps it starts, as ignored signals are inherited. The
  // background sleep would also keep the output open after the shell has ended, so neither a
  // polite signal nor waiting for the end of the output is enough.
  test::writeText(launchctl, "#!/bin/sh\ntrap '' TERM\nsleep 600 & sleep 600\n");
  fs::permissions(launchctl, fs::perms(0755));
  {
    // The guard has its own block, so it covers only the call that could hang.
    const test::HangGuard guard("a launchctl that never ends");
    EXPECT_EQ(failureOf([&] { stop(); }), UninstallFailure::unavailable);
  }
  // This machine has no launchctl: the stop fails with the launch error.
  EXPECT_THROW(UninstallLaunchControl::stop(plist, "com.example.foo.agent", UninstallFiles::stamp(plist).identity,
                                            UninstallFiles::stamp(program).identity),
               ProcessRunner::LaunchError);
}

// The status and the whole text must fit together. Status 112, another label, another user or a
// stray byte after the user number each make the answer something else, and a job must not be
// taken for stopped on such an answer.
TEST(UninstallLaunchControlRules, RecognisesTheNotLoadedAnswerOnly) {
  const std::string user = std::to_string(::geteuid());
  const std::string text = "Could not find service \"a.b\" in domain for user gui: " + user;
  EXPECT_TRUE(UninstallLaunchControl::missing({113, text}, "a.b"));
  EXPECT_FALSE(UninstallLaunchControl::missing({112, text}, "a.b"));
  EXPECT_FALSE(UninstallLaunchControl::missing({113, text}, "a.c"));
  EXPECT_FALSE(UninstallLaunchControl::missing({113, "Could not find service \"a.b\" in domain for user gui: 99999x"}, "a.b"));
  EXPECT_FALSE(UninstallLaunchControl::missing({113, text + "\xff"}, "a.b"));
}
