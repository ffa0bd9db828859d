// Threads, pools, child processes and cross-thread calls belong to the platform layers; the
// programs reach them only through BackgroundWork, MainThread and the process runner.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// A forbidden use: a name, written as a whole word (a prefix where `prefix`: posix_spawn also
// names posix_spawnp and its file actions), and for calls that are common words only when called.
struct Forbidden {
  const char* name;
  bool prefix = false;
  bool call = false;
};
const Forbidden kForbidden[] = {
    {"std::thread"},          {"std::jthread"}, {"std::async"},     {"QThreadPool"},     {"QThread"},
    {"QtConcurrent", true},   {"QProcess", true}, {"posix_spawn", true}, {"pthread_create"}, {"fork", false, true},
    {"vfork", false, true},   {"invokeMethod"},
};
const char* const kCheckedFolders[] = {"App", "Core", "Shared", "Widget", "Hook"};

using Use = std::pair<std::string, std::string>;  // file relative to the root, what it uses

bool isSource(const fs::path& path) {
  const auto extension = path.extension();
  return extension == ".cpp" || extension == ".h" || extension == ".hpp" || extension == ".cc";
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool uses(const std::string& source, const Forbidden& forbidden) {
  const std::string name = forbidden.name;
  for (auto at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
    if (at > 0 && isWordCharacter(source[at - 1])) continue;
    auto end = at + name.size();
    if (!forbidden.prefix && end < source.size() && isWordCharacter(source[end])) continue;
    if (forbidden.call) {
      while (end < source.size() && std::isspace(static_cast<unsigned char>(source[end]))) ++end;
      if (end >= source.size() || source[end] != '(') continue;
    }
    return true;
  }
  return false;
}

std::set<Use> forbiddenUses(const fs::path& root) {
  std::set<Use> found;
  for (const char* folder : kCheckedFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (const Forbidden& forbidden : kForbidden)
        if (uses(source, forbidden)) found.emplace(fs::relative(entry.path(), root).string(), forbidden.name);
    }
  }
  return found;
}

fs::path sourceRoot() { return fs::path(VESK_FIXTURES_DIR).parent_path().parent_path(); }

}  // namespace

TEST(ThreadingRules, TheProgramsStartNoThreadsOrProcessesOfTheirOwn) {
  ASSERT_TRUE(fs::exists(sourceRoot() / "App" / "main.cpp")) << sourceRoot();
  for (const auto& [file, word] : forbiddenUses(sourceRoot())) ADD_FAILURE() << file << " uses " << word;
}

TEST(ThreadingRules, TheCheckFindsEachUseOutsideThePlatformLayers) {
  vesk::test::TempHome home;
  const fs::path root = home.root() / "tree";
  struct Case {
    const char* file;
    const char* text;
    const char* reported;  // none = allowed
  };
  const Case cases[] = {
      {"App/Spawner.cpp", "std::thread([] {}).detach();", "std::thread"},
      {"Core/Pool.h", "std::jthread worker;", "std::jthread"},
      {"Shared/Views.cpp", "QThreadPool::globalInstance();", "QThreadPool"},
      {"Widget/Host.cpp", "QProcess::startDetached(program);", "QProcess"},
      {"Hook/Chain.cpp", "posix_spawn(&pid, path, 0, 0, argv, environ);", "posix_spawn"},
      {"App/Deep/Folder/Queued.cpp", "QMetaObject::invokeMethod(this, task);", "invokeMethod"},
      {"Core/Later.cpp", "auto done = std::async(std::launch::async, work);", "std::async"},
      {"Shared/Mapped.cpp", "#include <QtConcurrent>\nQtConcurrent::run(work);", "QtConcurrent"},
      {"Widget/Worker.h", "class Worker : public QThread {", "QThread"},
      {"Hook/Raw.cpp", "pthread_create(&thread, nullptr, run, nullptr);", "pthread_create"},
      {"Hook/Child.cpp", "const pid_t pid = ::fork ();", "fork"},
      {"App/Detach.cpp", "if (vfork() == 0) _exit(0);", "vfork"},
      {"Platform/SerialQueue.cpp", "std::jthread worker_;", nullptr},
      {"PlatformUI/MainThread.cpp", "QMetaObject::invokeMethod(app, task);", nullptr},
      {"Platform/ChildProcessSpawn.cpp", "const pid_t pid = ::fork();", nullptr},
      {"App/Notes.txt", "std::thread", nullptr},
      {"App/Clean.cpp", "std::this_thread::yield(); #include <thread>", nullptr},
      {"App/Words.cpp", "// a fork-join form; forked, forking\nconst char* flag = \"--nofork\"; fork_count++;", nullptr},
      {"Core/Names.cpp", "mystd::threadName(); QThreadLocalStore s;", nullptr},
  };
  std::set<Use> expected;
  for (const Case& c : cases) {
    vesk::test::writeText(root / c.file, c.text);
    if (c.reported) expected.emplace(c.file, c.reported);
  }
  EXPECT_EQ(forbiddenUses(root), expected);
}
