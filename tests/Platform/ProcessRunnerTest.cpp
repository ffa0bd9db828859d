/*
 * Runs small shell scripts through ProcessRunner::run and checks the status, the captured output
 * and the ways a run is cut short. A failed start, a stop request, the time limit and the output
 * limit each surface as their own exception, while a nonzero exit is an ordinary result. Scripts
 * that would run for ten minutes or without end sit under a HangGuard, because the failure they
 * look for is a run that does not return.
 */
#include "Platform/ProcessRunner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/HangGuard.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {
// A default stop token can never ask for a stop, so callers that only need options pass {} in its
// place.
ProcessRunner::Output sh(const std::string& script, std::stop_token stop = {}, ProcessRunner::Options options = {}) {
  return ProcessRunner::run("/bin/sh", {"-c", script}, options, stop);
}
}  // namespace

TEST(ProcessRunner, StatusAndOutput) {
  auto ok = sh("printf hello");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.text(), "hello");
  auto failed = sh("printf hello; exit 1");
  EXPECT_EQ(failed.status, 1);
  // text() is empty-handed when the status is not 0, while data still holds the bytes. A
  // successful run without output gives an empty string instead.
  EXPECT_FALSE(failed.text());
  EXPECT_EQ(failed.data, "hello");
  EXPECT_EQ(sh("true").text(), "");
}

TEST(ProcessRunner, InvalidUtf8BecomesReplacementCharacter) {
  // Octal 377 is the byte 0xFF, which UTF-8 never uses, and EF BF BD is U+FFFD in UTF-8. The
  // literal is split before "b" because a hex escape would otherwise take the b as another digit.
  EXPECT_EQ(sh("printf 'a\\377b'").text(), "a\xEF\xBF\xBD" "b");
}

TEST(ProcessRunner, StdinIsEmptyAndStderrDiscarded) {
  // cat returns at once only when its input is already at the end; an inherited terminal would
  // keep it waiting.
  auto out = sh("cat; echo err >&2; printf done");
  EXPECT_EQ(out.text(), "done");
}

TEST(ProcessRunner, EnvironmentAndDirectory) {
  test::TempHome home;
  // pwd prints the resolved folder here, so the expected path has its links resolved too.
  const auto folder = std::filesystem::canonical(home.root());
  ProcessRunner::Options options;
  // The map replaces the inherited environment instead of adding to it: HOME is not in it, so the
  // script prints "none".
  options.environment = std::map<std::string, std::string>{{"GREETING", "hi"}};
  options.currentDirectory = folder;
  EXPECT_EQ(sh("printf \"$GREETING $(pwd) ${HOME:-none}\"", {}, options).text(), "hi " + folder.string() + " none");
}

TEST(ProcessRunner, MissingProgramIsALaunchError) {
  // A failed start is thrown, so it cannot be mistaken for a program's own exit status.
  EXPECT_THROW(ProcessRunner::run("/nonexistent/tool", {}), ProcessRunner::LaunchError);
}

TEST(ProcessRunner, CancelledBeforeStartStartsNothing) {
  test::TempHome home;
  const auto trace = home.root() / "should-not-exist";
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(sh("touch '" + trace.string() + "'", source.get_token()), ProcessRunner::CancellationError);
  EXPECT_FALSE(std::filesystem::exists(trace));
}

// The children would sleep ten minutes: returning at all, before the hang guard, proves they
// were ended.
TEST(ProcessRunner, CancellingEndsTheChildEvenWhenItIgnoresSigterm) {
  test::TempHome home;
  const auto started = home.root() / "started";
  // The second script ignores SIGTERM, and its background sleep inherits that, so only the kill
  // after the grace period ends them.
  for (const std::string script : {"sleep 600", "trap '' TERM; sleep 600 & wait; sleep 600"}) {
    // A marker left from the first round would make the canceller stop the second run before its
    // child had started.
    std::filesystem::remove(started);
    std::stop_source source;
    ProcessRunner::Options options;
    options.terminationGrace = 200ms;
    // The stop comes once the child runs.
    std::thread canceller([&] {
      while (!std::filesystem::exists(started) && !source.stop_requested()) std::this_thread::sleep_for(10ms);
      source.request_stop();
    });
    {
      const test::HangGuard guard("a cancelled run of \"" + script + "\"");
      EXPECT_THROW(sh("touch '" + started.string() + "'; " + script, source.get_token(), options),
                   ProcessRunner::CancellationError)
          << script;
    }
    // Should the run end before the marker appears, the canceller would loop on; this request lets
    // it finish so that join returns. Asking twice does no harm.
    source.request_stop();
    canceller.join();
  }
}

TEST(ProcessRunner, ChildRunsInItsOwnProcessGroup) {
  // Field 5 of the stat line is the process group. It equals the shell's own pid only when the
  // shell leads its group, which lets one signal to the group reach the shell's children as well.
  auto out = sh("printf '%s %s' \"$(cut -d' ' -f5 /proc/$$/stat)\" $$");
  ASSERT_TRUE(out.text());
  auto text = *out.text();
  auto space = text.find(' ');
  EXPECT_EQ(text.substr(0, space), text.substr(space + 1));
}

TEST(ProcessRunner, TimeLimitEndsOnlyAChildThatOutlivesIt) {
  struct Case {
    const char* script;
    bool timesOut;
  };
  for (const Case& c : {Case{"printf quick", false}, Case{"sleep 600", true},
                        Case{"trap '' TERM; sleep 600 & wait; sleep 600", true}}) {
    ProcessRunner::Options options;
    options.terminationGrace = 200ms;
    // The quick script gets 30 seconds so that a loaded machine does not trip the limit.
    options.timeLimit = c.timesOut ? 200ms : 30s;
    if (c.timesOut) {
      const test::HangGuard guard(std::string("a run of \"") + c.script + "\" past its time limit");
      EXPECT_THROW(sh(c.script, {}, options), ProcessRunner::TimeoutError) << c.script;
    } else {
      EXPECT_EQ(sh(c.script, {}, options).text(), "quick");
    }
  }
  // Cancelling is not reported as the time limit.
  std::stop_source source;
  // The stop is requested before the run begins, so the 1 ms limit must not decide which exception
  // comes out.
  source.request_stop();
  ProcessRunner::Options options;
  options.timeLimit = 1ms;
  try {
    sh("sleep 30", source.get_token(), options);
    ADD_FAILURE() << "a cancelled run returned";
  } catch (const ProcessRunner::TimeoutError&) {
    ADD_FAILURE() << "cancelling reported as the time limit";
  } catch (const ProcessRunner::CancellationError&) {
  }
}

TEST(ProcessRunner, StandardErrorJoinsTheOutputWhenAsked) {
  ProcessRunner::Options options;
  options.standardErrorToOutput = true;
  // The error text must land between the two writes to standard output; streams collected apart
  // and joined later would lose that order.
  EXPECT_EQ(sh("printf out; printf err >&2; printf more", {}, options).text(), "outerrmore");
}

TEST(ProcessRunner, OutputBeyondTheLimitEndsTheChild) {
  ProcessRunner::Options options;
  options.maximumOutput = 4;
  options.terminationGrace = 200ms;
  // Four bytes against a limit of four still pass: only output beyond the limit ends the run.
  EXPECT_EQ(sh("printf abcd", {}, options).text(), "abcd");
  const test::HangGuard guard("a run that writes without end");
  EXPECT_THROW(sh("yes", {}, options), ProcessRunner::OutputLimitError);
}

// A descendant that left the child's process group survives the group's end and keeps the
// output open; the run still ends after the time limit and its grace periods.
TEST(ProcessRunner, ADescendantOutsideTheGroupCannotHoldTheRun) {
  test::TempHome home;
  const auto pidFile = home.root() / "escaped";
  ProcessRunner::Options options;
  options.timeLimit = 200ms;
  options.terminationGrace = 200ms;
  {
    const test::HangGuard guard("a run whose escaped descendant holds the output");
    // setsid moves the inner shell out of the child's group, so signals to the group miss it, yet
    // it inherits the output and keeps it open. It writes its pid first so that the test can end
    // it afterwards.
    EXPECT_THROW(sh("setsid sh -c 'echo $$ > " + pidFile.string() + "; trap \"\" TERM; sleep 600' & trap '' TERM; sleep 600",
                    {}, options),
                 ProcessRunner::TimeoutError);
  }
  const auto pid = test::readText(pidFile);
  // An empty file would make the number conversion below throw, so the test stops here first.
  ASSERT_FALSE(pid.empty());
  ::kill(-std::stoi(pid), SIGKILL);  // the descendant leads a session and group of its own
}
