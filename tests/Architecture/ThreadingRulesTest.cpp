// Threads, pools, child processes and cross-thread calls belong to the platform layers; the
// programs reach them only through BackgroundWork, MainThread with an owner and the process
// runner.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/Architecture/SourceScan.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using namespace vesk::test;
using SourceScan::isWordCharacter;
using SourceScan::lineAt;
using SourceScan::sourceRoot;
using SourceScan::Use;

namespace {

// A forbidden use: a name, written as a whole word (a prefix where `prefix`: posix_spawn also
// names posix_spawnp and its file actions), and for calls that are common words only when called.
struct Forbidden {
  const char* name;
  // Lets the word go on after the name, so QProcess also covers QProcessEnvironment. The start of
  // the word is still checked.
  bool prefix = false;
  // Asks for an opening parenthesis after the name, so a variable called fork is no use but fork()
  // is.
  bool call = false;
};
// QThread has no prefix flag on purpose to keep in mind when editing: with it, each QThreadPool
// would be reported under both names.
const Forbidden kForbidden[] = {
    {"std::thread"},          {"std::jthread"}, {"std::async"},     {"QThreadPool"},     {"QThread"},
    {"QtConcurrent", true},   {"QProcess", true}, {"posix_spawn", true}, {"pthread_create"}, {"fork", false, true},
    {"vfork", false, true},   {"invokeMethod"}, {"SerialQueue"},
};
// Platform and PlatformUI are exempt simply by not being listed. A new program folder is unchecked
// until it is added here.
const std::string kCheckedFolders[] = {"App", "Core", "Shared", "Widget", "Hook"};
// The closing parenthesis character here must stay last, because forbiddenUses takes its position
// as the start of the argument list.
constexpr const char* kPost = "MainThread::post(";
constexpr const char* kOwnerlessPost = "MainThread::post without an owner";

// Whether the name found at `at` is the forbidden use and not part of another word.
bool isUseAt(const std::string& code, std::size_t at, const Forbidden& forbidden) {
  // Rejects names that end a longer word: the fork in vfork or "--nofork", or std::thread in
  // mystd::threadName. A colon is no word character, so ::fork still counts.
  if (at > 0 && isWordCharacter(code[at - 1])) return false;
  auto end = at + std::string(forbidden.name).size();
  if (!forbidden.prefix && end < code.size() && isWordCharacter(code[end])) return false;
  if (!forbidden.call) return true;
  while (end < code.size() && std::isspace(static_cast<unsigned char>(code[end]))) ++end;
  // Spaces and line breaks between name and parenthesis have been passed by now, so "fork ()" is a
  // call. A name at the very end of the text is not.
  return end < code.size() && code[end] == '(';
}

// Whether the call whose argument list opens at `open` has one argument: the task alone.
bool hasOneArgument(const std::string& code, std::size_t open) {
  // Counts open brackets, starting with the call's own parenthesis as depth 1. In post([done,
  // value] { done(value, 1); }) both commas lie deeper, so the closing parenthesis comes first and
  // the answer is true. In post(this, [this, a] { … }) the first comma is at depth 1 and the
  // answer is false.
  int depth = 0;
  char quote = '\0';
  for (std::size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    // Inside quotes, brackets and commas are plain text, and a backslash hides the character after
    // it.
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = '\0';
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return true;
    } else if (c == ',' && depth == 1) {
      return false;
    }
  }
  // A list that never closes counts as one argument, so it is reported rather than passed over.
  return true;
}

// Collects finds in a set, so a name used twice on one line is listed once. String literals remain
// in the searched text, and a forbidden name written in one counts as a use.
std::set<Use> forbiddenUses(const fs::path& root) {
  std::set<Use> uses;
  SourceScan::forEachSource(root, {std::begin(kCheckedFolders), std::end(kCheckedFolders)},
                            [&](const std::string& file, const std::string& code) {
    for (const Forbidden& forbidden : kForbidden)
      for (auto at = code.find(forbidden.name); at != std::string::npos; at = code.find(forbidden.name, at + 1))
        if (isUseAt(code, at, forbidden)) uses.insert({file, lineAt(code, at), forbidden.name});
    for (auto at = code.find(kPost); at != std::string::npos; at = code.find(kPost, at + 1)) {
      // The last character of kPost is the parenthesis itself. The text has 17 characters, so a
      // match at 100 opens its list at 116.
      const std::size_t open = at + std::string(kPost).size() - 1;
      if (hasOneArgument(code, open)) uses.insert({file, lineAt(code, at), kOwnerlessPost});
    }
  });
  return uses;
}

}  // namespace

TEST(ThreadingRules, TheProgramsStartNoThreadsOrProcessesOfTheirOwn) {
  // Proves that the root is the real checkout before an empty result is taken as success.
  ASSERT_TRUE(fs::exists(sourceRoot() / "App" / "main.cpp")) << sourceRoot();
  for (const auto& use : forbiddenUses(sourceRoot()))
    ADD_FAILURE() << use.file << ":" << use.line << " uses " << use.what;
}

TEST(ThreadingRules, TheCheckFindsEachUseOutsideThePlatformLayers) {
  vesk::test::TempHome home;
  const fs::path root = home.root() / "tree";
  // The cases share one tree and one scan, so each needs its own file path; a repeated path would
  // overwrite the earlier text. In Url.cpp the slashes inside the string must not hide the thread
  // after it. Words.cpp and Names.cpp hold near misses, and the Platform and PlatformUI entries
  // repeat forbidden uses where they are allowed.
  const std::vector<SourceScan::Case> cases = {
      {"App/Spawner.cpp", "std::thread([] {}).detach();", 1, "std::thread"},
      {"Core/Pool.h", "#pragma once\nstd::jthread worker;", 2, "std::jthread"},
      {"Shared/Views.cpp", "QThreadPool::globalInstance();", 1, "QThreadPool"},
      {"Widget/Host.cpp", "QProcess::startDetached(program);", 1, "QProcess"},
      {"Hook/Chain.cpp", "posix_spawn(&pid, path, 0, 0, argv, environ);", 1, "posix_spawn"},
      {"App/Deep/Folder/Queued.cpp", "QMetaObject::invokeMethod(this, task);", 1, "invokeMethod"},
      {"App/System/Probe.h", "class Probe {\n  SerialQueue queue_{\"probe\"};\n};", 2, "SerialQueue"},
      {"App/Answer.cpp", "void f() {\n  MainThread::post([done, value] { done(value, 1); });\n}", 2, kOwnerlessPost},
      {"Widget/Later.cpp", "int n = 100'000;\nvesk::MainThread::post(std::move(task));", 2, kOwnerlessPost},
      {"App/Url.cpp", "auto url = \"https://x\"; std::thread t;", 1, "std::thread"},
      {"App/Owned.cpp", "MainThread::post(this, [this, a] { run(a, 1); });", 1, nullptr},
      {"App/Weak.cpp", "MainThread::post(weak_from_this(), [done](Probe&) { done(); });", 1, nullptr},
      {"App/Said.cpp", "// MainThread::post([] {}) and std::thread\n/* SerialQueue\n */ int x;", 1, nullptr},
      {"Platform/SerialQueue.cpp", "std::jthread worker_;", 1, nullptr},
      {"PlatformUI/MainThread.cpp", "QMetaObject::invokeMethod(app, task); MainThread::post([] {});", 1, nullptr},
      {"App/Notes.txt", "std::thread", 1, nullptr},
      {"App/Clean.cpp", "std::this_thread::yield(); #include <thread>", 1, nullptr},
      {"Core/Later.cpp", "auto done = std::async(std::launch::async, work);", 1, "std::async"},
      {"Shared/Mapped.cpp", "QtConcurrent::run(work);", 1, "QtConcurrent"},
      {"Widget/Worker.h", "class Worker : public QThread {", 1, "QThread"},
      {"Hook/Raw.cpp", "pthread_create(&thread, nullptr, run, nullptr);", 1, "pthread_create"},
      {"Hook/Child.cpp", "const pid_t pid = ::fork ();", 1, "fork"},
      {"App/Detach.cpp", "if (vfork() == 0) _exit(0);", 1, "vfork"},
      {"Platform/ChildProcessSpawn.cpp", "const pid_t pid = ::fork();", 1, nullptr},
      {"App/Words.cpp", "// a fork-join form; forked, forking\nconst char* flag = \"--nofork\"; fork_count++;", 1, nullptr},
      {"Core/Names.cpp", "mystd::threadName(); QThreadLocalStore s;", 1, nullptr},
  };
  const std::set<Use> expected = SourceScan::writeCases(root, cases);
  // Comparing whole sets checks both directions at once: each expected use is found, and the
  // allowed cases add none.
  EXPECT_EQ(forbiddenUses(root), expected);
}
