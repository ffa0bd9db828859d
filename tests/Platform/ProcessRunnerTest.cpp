#include "Platform/ProcessRunner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

using namespace vesk;
using namespace std::chrono_literals;

namespace {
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
  EXPECT_FALSE(failed.text());
  EXPECT_EQ(failed.data, "hello");
  EXPECT_EQ(sh("true").text(), "");
}

TEST(ProcessRunner, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(sh("printf 'a\\377b'").text(), "a\xEF\xBF\xBD" "b");
}

TEST(ProcessRunner, StdinIsEmptyAndStderrDiscarded) {
  auto out = sh("cat; echo err >&2; printf done");
  EXPECT_EQ(out.text(), "done");
}

TEST(ProcessRunner, EnvironmentAndDirectory) {
  ProcessRunner::Options options;
  options.environment = std::map<std::string, std::string>{{"GREETING", "hi"}};
  options.currentDirectory = "/tmp";
  EXPECT_EQ(sh("printf \"$GREETING $(pwd) ${HOME:-none}\"", {}, options).text(), "hi /tmp none");
}

TEST(ProcessRunner, MissingProgramIsALaunchError) {
  EXPECT_THROW(ProcessRunner::run("/nonexistent/tool", {}), ProcessRunner::LaunchError);
}

TEST(ProcessRunner, CancelledBeforeStartStartsNothing) {
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(sh("touch /tmp/should-not-exist-vesk", source.get_token()), ProcessRunner::CancellationError);
  EXPECT_FALSE(std::filesystem::exists("/tmp/should-not-exist-vesk"));
}

TEST(ProcessRunner, CancellingEndsTheChildEvenWhenItIgnoresSigterm) {
  for (const char* script : {"sleep 30", "trap '' TERM; sleep 30 & wait; sleep 30"}) {
    std::stop_source source;
    ProcessRunner::Options options;
    options.terminationGrace = 200ms;
    std::thread canceller([&] { std::this_thread::sleep_for(100ms); source.request_stop(); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(sh(script, source.get_token(), options), ProcessRunner::CancellationError) << script;
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << script;
  }
}

TEST(ProcessRunner, ChildRunsInItsOwnProcessGroup) {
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
  for (const Case& c : {Case{"printf quick", false}, Case{"sleep 30", true},
                        Case{"trap '' TERM; sleep 30 & wait; sleep 30", true}}) {
    ProcessRunner::Options options;
    options.terminationGrace = 200ms;
    options.timeLimit = c.timesOut ? 200ms : 30s;
    auto started = std::chrono::steady_clock::now();
    if (c.timesOut) {
      EXPECT_THROW(sh(c.script, {}, options), ProcessRunner::TimeoutError) << c.script;
      EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.script;
    } else {
      EXPECT_EQ(sh(c.script, {}, options).text(), "quick");
    }
  }
  // Cancelling is not reported as the time limit.
  std::stop_source source;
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
