// Core keeps the rules and leaves the file system to the platform layer, and the programs get
// what they use handed to them: no process-wide instance of their own, and the platform's (the
// settings suites, the main loop's scheduler) taken only where a program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/Architecture/SourceScan.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using namespace vesk::test;
using SourceScan::isWordCharacter;
using SourceScan::lineAt;
using SourceScan::Use;

namespace {

// Headers that bring the POSIX file and folder calls, and the calls themselves as they are
// written here: qualified with the global "::".
const char* const kFileHeaders[] = {"unistd.h", "fcntl.h",      "dirent.h",        "sys/stat.h", "sys/statvfs.h",
                                     "sys/statfs.h", "sys/sysmacros.h", "sys/xattr.h", "sys/file.h", "sys/mman.h"};
const char* const kFileCalls[] = {
    "open",    "openat",   "openat2",   "creat",     "read",       "pread",    "write",     "pwrite",    "close",
    "stat",    "lstat",    "fstat",     "fstatat",   "statx",      "statvfs",  "fstatvfs",  "statfs",    "fstatfs",
    "access",  "faccessat", "mkdir",    "mkdirat",   "rmdir",      "unlink",   "unlinkat",  "rename",    "renameat",
    "renameat2", "link",   "linkat",    "symlink",   "symlinkat",  "readlink", "readlinkat", "chmod",    "fchmod",
    "fchmodat", "chown",   "fchown",    "truncate",  "ftruncate",  "fsync",    "fdatasync", "opendir",   "fdopendir",
    "readdir", "closedir", "dirfd",     "getdents64", "mkstemp",   "mkostemp", "realpath",  "fcntl",     "dup",
    "dup2",    "lseek",    "getxattr",  "fgetxattr", "flock",      "mmap",     "getuid",    "geteuid",   "getpid",
};
const char* const kCoreFolders[] = {"Core"};
const char* const kProgramFolders[] = {"App", "Core", "Shared", "Widget", "Hook"};
const char* const kProductFolders[] = {"App", "Core", "Shared", "Widget", "Hook", "Platform", "PlatformUI"};
// The platform's process-wide instances, and the entry points that hand them to the rest.
const char* const kProcessAccessors[] = {"Scheduler::main", "Defaults::standard", "Defaults::shared"};
const char* const kEntryPoints[] = {"App/main.cpp", "Widget/main.cpp"};

std::string_view wordAfter(const std::string& code, std::size_t at) {
  std::size_t end = at;
  while (end < code.size() && isWordCharacter(code[end])) ++end;
  return std::string_view(code).substr(at, end - at);
}

std::size_t skipSpaces(const std::string& code, std::size_t at) {
  while (at < code.size() && (code[at] == ' ' || code[at] == '\t')) ++at;
  return at;
}

// POSIX file headers included and "::call(" written in Core.
std::set<Use> fileAccessInCore(const fs::path& root) {
  std::set<Use> uses;
  SourceScan::forEachSource(root, {std::begin(kCoreFolders), std::end(kCoreFolders)},
                            [&](const std::string& file, const std::string& code) {
    for (auto at = code.find("#include"); at != std::string::npos; at = code.find("#include", at + 1)) {
      const std::size_t open = skipSpaces(code, at + 8);
      if (open >= code.size() || code[open] != '<') continue;
      const std::size_t close = code.find('>', open);
      const std::string header = code.substr(open + 1, close - open - 1);
      for (const char* forbidden : kFileHeaders)
        if (header == forbidden) uses.insert({file, lineAt(code, at), "<" + header + ">"});
    }
    for (auto at = code.find("::"); at != std::string::npos; at = code.find("::", at + 2)) {
      if (at > 0 && (isWordCharacter(code[at - 1]) || code[at - 1] == '>')) continue;  // qualified: not the global one
      const std::string_view name = wordAfter(code, at + 2);
      const std::size_t after = skipSpaces(code, at + 2 + name.size());
      if (after >= code.size() || code[after] != '(') continue;
      for (const char* call : kFileCalls)
        if (name == call) uses.insert({file, lineAt(code, at), "::" + std::string(name)});
    }
  });
  return uses;
}

// A process-wide instance the programs' own code offers: a static "shared()" declared, or one
// defined ("X::shared() {"). The platform's own are the next rule's.
std::set<Use> sharedAccessors(const fs::path& root) {
  std::set<Use> uses;
  SourceScan::forEachSource(root, {std::begin(kProgramFolders), std::end(kProgramFolders)},
                            [&](const std::string& file, const std::string& code) {
    for (auto at = code.find("shared()"); at != std::string::npos; at = code.find("shared()", at + 1)) {
      if (at > 0 && isWordCharacter(code[at - 1])) continue;
      const std::size_t lineStart = code.rfind('\n', at) == std::string::npos ? 0 : code.rfind('\n', at) + 1;
      const std::string before = code.substr(lineStart, at - lineStart);
      std::size_t after = skipSpaces(code, at + 8);
      if (code.compare(after, 5, "const") == 0) after = skipSpaces(code, after + 5);
      const bool declared = before.find("static ") != std::string::npos;
      const bool defined = at >= 2 && code.compare(at - 2, 2, "::") == 0 && after < code.size() && code[after] == '{';
      if (declared || defined) uses.insert({file, lineAt(code, at), "shared()"});
    }
  });
  return uses;
}

// The folder of App/ a path of the app's sources is in ("System" for App/System/Detail/X.h);
// none for the app's own files at the top of App/.
std::optional<std::string> appFolder(const std::string& path) {
  if (!path.starts_with("App/")) return std::nullopt;
  const std::size_t slash = path.find('/', 4);
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(4, slash - 4);
}

// Two folders of App/ that include each other: for each way, its first include, named by the
// folder it reaches. The files at the top of App/ (the controller, the delegate, the
// environment) assemble the folders and are not one of them.
std::set<Use> foldersIncludingEachOther(const fs::path& root) {
  std::map<std::pair<std::string, std::string>, Use> first;
  SourceScan::forEachSource(root, {"App"}, [&](const std::string& file, const std::string& code) {
    const auto from = appFolder(file);
    if (!from) return;
    for (auto at = code.find("#include"); at != std::string::npos; at = code.find("#include", at + 1)) {
      const std::size_t open = skipSpaces(code, at + 8);
      if (open >= code.size() || code[open] != '"') continue;
      const std::size_t close = code.find('"', open + 1);
      const auto to = appFolder(code.substr(open + 1, close - open - 1));
      if (!to || *to == *from) continue;
      const Use use{file, lineAt(code, at), "App/" + *to};
      auto [found, added] = first.emplace(std::pair(*from, *to), use);
      if (!added && use < found->second) found->second = use;
    }
  });
  std::set<Use> uses;
  for (const auto& [way, use] : first)
    if (first.contains({way.second, way.first})) uses.insert(use);
  return uses;
}

// A call of the platform's process-wide instances ("Scheduler::main()", "Defaults::standard()",
// "Defaults::shared()") outside the programs' entry points; their definitions are not calls.
std::set<Use> processAccessorCalls(const fs::path& root) {
  std::set<Use> uses;
  SourceScan::forEachSource(root, {std::begin(kProductFolders), std::end(kProductFolders)},
                            [&](const std::string& file, const std::string& code) {
    if (std::find(std::begin(kEntryPoints), std::end(kEntryPoints), file) != std::end(kEntryPoints)) return;
    for (const std::string accessor : kProcessAccessors) {
      for (auto at = code.find(accessor); at != std::string::npos; at = code.find(accessor, at + 1)) {
        if (at > 0 && isWordCharacter(code[at - 1])) continue;
        std::size_t after = at + accessor.size();
        if (after < code.size() && isWordCharacter(code[after])) continue;
        after = skipSpaces(code, after);
        if (after >= code.size() || code[after] != '(') continue;
        after = skipSpaces(code, after + 1);
        if (after >= code.size() || code[after] != ')') continue;
        if (const std::size_t next = skipSpaces(code, after + 1); next < code.size() && code[next] == '{') continue;
        uses.insert({file, lineAt(code, at), accessor + "()"});
      }
    }
  });
  return uses;
}

}  // namespace

TEST(LayerRules, CoreLeavesFileAccessToThePlatformLayer) {
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "Core"));
  for (const auto& use : fileAccessInCore(SourceScan::sourceRoot()))
    ADD_FAILURE() << use.file << ":" << use.line << " uses " << use.what;
}

TEST(LayerRules, TheProgramsOfferNoSharedInstances) {
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "App"));
  for (const auto& use : sharedAccessors(SourceScan::sourceRoot()))
    ADD_FAILURE() << use.file << ":" << use.line << " declares " << use.what;
}

TEST(LayerRules, NoTwoFoldersOfTheAppIncludeEachOther) {
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "App"));
  for (const auto& use : foldersIncludingEachOther(SourceScan::sourceRoot()))
    ADD_FAILURE() << use.file << ":" << use.line << " includes " << use.what << ", which includes it back";
}

TEST(LayerRules, OnlyTheEntryPointsTakeTheProcessWideInstances) {
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "App/main.cpp"));
  for (const auto& use : processAccessorCalls(SourceScan::sourceRoot()))
    ADD_FAILURE() << use.file << ":" << use.line << " calls " << use.what;
}

TEST(LayerRules, TheChecksFindEachUseAndNameItsLine) {
  TempHome home;
  const fs::path root = home.root() / "tree";
  const std::vector<SourceScan::Case> files = {
      {"Core/A/Opened.cpp", "#include <fcntl.h>\n#include <vector>", 1, "<fcntl.h>"},
      {"Core/A/Move2.cpp", "\nint f() { return ::renameat2(a, b, c, d, 0); }", 2, "::renameat2"},
      {"Core/Stat.h", "#pragma once\n#include  <sys/stat.h>", 2, "<sys/stat.h>"},
      {"Core/Spaced.cpp", "void f() {\n  if (::fstat (fd, &s) != 0) {}\n}", 2, "::fstat"},
      {"Core/Who.cpp", "bool mine(int o) { return o == ::geteuid(); }", 1, "::geteuid"},
      {"Core/Qualified.cpp", "auto m = CleanupProjectMarkerReader::read(fd); x = std::filesystem::rename(a, b);", 1, nullptr},
      {"Core/Member.cpp", "auto v = list->read(); auto w = Reader<int>::open(p);", 1, nullptr},
      {"Core/Said.cpp", "// ::open() and <unistd.h>\n/* #include <fcntl.h> */", 1, nullptr},
      {"Core/Own.cpp", "#include \"Core/Sessions/stat.h\"\n#include <cstdio>", 1, nullptr},
      {"Platform/Files.cpp", "#include <unistd.h>\nint n = ::read(fd, b, 1);", 1, nullptr},
      {"App/Files.cpp", "#include <unistd.h>", 1, nullptr},
  };
  const std::vector<SourceScan::Case> accessors = {
      {"App/Probe.h", "class Probe {\n public:\n  static Probe& shared();\n};", 3, "shared()"},
      {"PlatformUI/Host.h", "class Host {\n  static Host& shared();\n};", 2, nullptr},
      {"Shared/Probe.cpp", "Probe& Probe::shared() {\n  static Probe p;\n  return p;\n}", 1, "shared()"},
      {"Widget/Style.cpp", "const Style& Style::shared() const {", 1, "shared()"},
      {"App/Use.cpp", "Defaults::shared().set(\"k\", 1);\nauto& d = Defaults::shared();", 1, nullptr},
      {"Hook/Other.cpp", "auto p = std::make_shared<Probe>(); bool shared = isShared();", 1, nullptr},
      {"Core/Said.h", "// static Probe& shared();", 1, nullptr},
  };
  const std::set<Use> expectedFiles = SourceScan::writeCases(root, files);
  const std::set<Use> expectedAccessors = SourceScan::writeCases(root, accessors);
  EXPECT_EQ(fileAccessInCore(root), expectedFiles);
  EXPECT_EQ(sharedAccessors(root), expectedAccessors);
}

TEST(LayerRules, TheAccessorCheckFindsEachCallOutsideTheEntryPoints) {
  TempHome home;
  const fs::path root = home.root() / "tree";
  const std::vector<SourceScan::Case> calls = {
      {"App/System/Loop.cpp", "PeriodicTask loop(Scheduler::main(), 1s, 0s, pass);", 1, "Scheduler::main()"},
      {"App/Cloud/Client.cpp", "\nstd::string url() { return url(Defaults::standard()); }", 2, "Defaults::standard()"},
      {"Core/Sessions/Installed.cpp", "#include <set>\n\nauto p = installed(vesk::Defaults::shared());", 3,
       "Defaults::shared()"},
      {"Widget/Host.cpp", "deps.scheduler = &vesk::Scheduler::main ( );", 1, "Scheduler::main()"},
      {"PlatformUI/Item.h", "Item(QString id, Scheduler& s = Scheduler::main());", 1, "Scheduler::main()"},
      {"App/main.cpp", "AppDelegate d(forThisMachine(Defaults::standard(), &Defaults::shared(), Scheduler::main()));",
       1, nullptr},
      {"Widget/main.cpp", "deps.scheduler = &vesk::Scheduler::main();", 1, nullptr},
      {"PlatformUI/Scheduler.cpp", "Scheduler& Scheduler::main() {\n  static QtScheduler s;", 1, nullptr},
      {"Platform/Defaults.cpp", "Defaults& Defaults::standard() {", 1, nullptr},
      {"App/Other.cpp", "ManualScheduler::main(); Defaults::standardFile(); auto d = Defaults::shared;", 1, nullptr},
      {"App/Said.cpp", "// Scheduler::main() and Defaults::standard()", 1, nullptr},
  };
  const std::set<Use> expected = SourceScan::writeCases(root, calls);
  EXPECT_EQ(processAccessorCalls(root), expected);
}

TEST(LayerRules, TheFolderCheckFindsEachWayOfACircle) {
  TempHome home;
  const fs::path root = home.root() / "tree";
  const std::vector<SourceScan::Case> files = {
      // Settings and System include each other: both ways are named, each by its first include.
      {"App/Settings/Tabs.cpp", "#include <QWidget>\n#include \"App/System/SystemMonitor.h\"", 2, "App/System"},
      {"App/Settings/Window.cpp", "\n\n#include \"App/System/Watchdog.h\"", 3, nullptr},
      {"App/System/Detail/Feature.cpp", "#include \"App/Settings/SettingsPage.h\"", 1, "App/Settings"},
      // One way only, and the top of App/ both ways: allowed.
      {"App/Cleanup/View.cpp", "#include \"App/FileLists/CleanupBlock.h\"", 1, nullptr},
      {"App/Cloud/Feature.cpp", "#include \"App/AppEnvironment.h\"", 1, nullptr},
      {"App/Delegate.cpp", "#include \"App/Cloud/CloudFeature.h\"", 1, nullptr},
      // Said, not included; and the same folder.
      {"App/FileLists/Block.cpp", "// #include \"App/Cleanup/CleanupModel.h\"", 1, nullptr},
      {"App/Websites/Row.cpp", "#include \"App/Websites/SiteRow.h\"", 1, nullptr},
  };
  const std::set<Use> expected = SourceScan::writeCases(root, files);
  EXPECT_EQ(foldersIncludingEachOther(root), expected);
}
