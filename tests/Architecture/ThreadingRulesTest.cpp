// Threads, pools, child processes and cross-thread calls belong to the platform layers; the
// programs reach them only through BackgroundWork, MainThread and the process runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

const char* const kForbidden[] = {"std::thread", "std::jthread", "QThreadPool", "QProcess", "posix_spawn",
                                  "invokeMethod"};
const char* const kCheckedFolders[] = {"App", "Core", "Shared", "Widget", "Hook"};

using Use = std::pair<std::string, std::string>;  // file relative to the root, what it uses

bool isSource(const fs::path& path) {
  const auto extension = path.extension();
  return extension == ".cpp" || extension == ".h" || extension == ".hpp" || extension == ".cc";
}

std::set<Use> forbiddenUses(const fs::path& root) {
  std::set<Use> uses;
  for (const char* folder : kCheckedFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (const char* word : kForbidden)
        if (source.find(word) != std::string::npos) uses.emplace(fs::relative(entry.path(), root).string(), word);
    }
  }
  return uses;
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
      {"Platform/SerialQueue.cpp", "std::jthread worker_;", nullptr},
      {"PlatformUI/MainThread.cpp", "QMetaObject::invokeMethod(app, task);", nullptr},
      {"App/Notes.txt", "std::thread", nullptr},
      {"App/Clean.cpp", "std::this_thread::yield(); #include <thread>", nullptr},
  };
  std::set<Use> expected;
  for (const Case& c : cases) {
    vesk::test::writeText(root / c.file, c.text);
    if (c.reported) expected.emplace(c.file, c.reported);
  }
  EXPECT_EQ(forbiddenUses(root), expected);
}
