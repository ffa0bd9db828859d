// Core keeps the rules and leaves the file system and the process environment to the platform
// layer, and the programs get what they use handed to them: no process-wide instance of their
// own, and the platform's (the settings suites, the main loop's scheduler) taken only where a
// program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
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

// The names of std::filesystem that are values and path algebra. Every other one (the free
// functions, directory_entry and the iterators) reaches the disk.
const char* const kFilesystemValues[] = {"path",      "filesystem_error", "perms",          "perm_options",
                                          "file_type", "copy_options",     "directory_options", "file_status",
                                          "file_time_type", "space_info",  "u8path",         "hash_value"};
// Operations of std::filesystem whose names nothing else here uses, caught also when they are
// called unqualified (found through the argument's namespace).
const char* const kFilesystemOnlyNames[] = {
    "copy_file",       "copy_symlink",      "create_directories", "create_directory", "create_directory_symlink",
    "create_hard_link", "create_symlink",   "current_path",       "directory_entry",  "directory_iterator",
    "file_size",       "hard_link_count",   "is_block_file",      "is_character_file", "is_directory",
    "is_empty",        "is_fifo",           "is_other",           "is_regular_file",  "is_socket",
    "is_symlink",      "last_write_time",   "read_symlink",       "recursive_directory_iterator", "remove_all",
    "resize_file",     "symlink_status",    "temp_directory_path", "weakly_canonical",
};
// Reads of the process environment.
const char* const kEnvironmentReads[] = {"getenv", "secure_getenv", "environ"};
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

bool isWordAt(const std::string& code, std::size_t at, std::string_view word) {
  const std::size_t end = at + word.size();
  return (at == 0 || !isWordCharacter(code[at - 1])) && (end >= code.size() || !isWordCharacter(code[end]));
}

// The text just before `at`, spaces skipped, ends with `ending` ("." or "->" of a member, "::").
bool writtenAfter(const std::string& code, std::size_t at, std::string_view ending) {
  while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1]))) --at;
  return at >= ending.size() && std::string_view(code).substr(at - ending.size(), ending.size()) == ending;
}

bool isMemberAt(const std::string& code, std::size_t at) { return writtenAfter(code, at, ".") || writtenAfter(code, at, "->"); }

// The word that ends just before `end`, spaces skipped.
std::string_view wordBefore(const std::string& code, std::size_t end) {
  while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) --end;
  std::size_t start = end;
  while (start > 0 && isWordCharacter(code[start - 1])) --start;
  return std::string_view(code).substr(start, end - start);
}

// The statement that starts at `at`, up to its ";", without white space: "namespacefs=std::filesystem".
std::string compactStatement(const std::string& code, std::size_t at) {
  std::string statement;
  for (; at < code.size() && code[at] != ';' && code[at] != '{' && statement.size() < 200; ++at)
    if (!std::isspace(static_cast<unsigned char>(code[at]))) statement += code[at];
  return statement;
}

bool namesFilesystem(std::string_view rest) { return rest == "std::filesystem" || rest == "::std::filesystem"; }

// Every use in Core of a std::filesystem operation, however it is spelled (in full, through
// a namespace alias declared anywhere in Core, through `using`, unqualified), and every read
// of the environment.
std::set<Use> fileWorkInCore(const fs::path& root) {
  const std::vector<std::string> folders(std::begin(kCoreFolders), std::end(kCoreFolders));
  std::set<std::string, std::less<>> qualifiers = {"filesystem"};
  SourceScan::forEachSource(root, folders, [&](const std::string&, const std::string& code) {
    for (auto at = code.find("namespace"); at != std::string::npos; at = code.find("namespace", at + 1)) {
      if (!isWordAt(code, at, "namespace")) continue;
      const std::string statement = compactStatement(code, at + 9);
      const std::size_t equals = statement.find('=');
      if (equals != std::string::npos && namesFilesystem(std::string_view(statement).substr(equals + 1)))
        qualifiers.insert(statement.substr(0, equals));
    }
  });
  std::set<Use> uses;
  SourceScan::forEachSource(root, folders, [&](const std::string& file, const std::string& code) {
    for (auto at = code.find("using"); at != std::string::npos; at = code.find("using", at + 1)) {
      const std::string statement = compactStatement(code, at);
      if (isWordAt(code, at, "using") && statement.starts_with("usingnamespace") &&
          namesFilesystem(std::string_view(statement).substr(14)))
        uses.insert({file, lineAt(code, at), "using namespace std::filesystem"});
    }
    for (auto at = code.find("::"); at != std::string::npos; at = code.find("::", at + 2)) {
      if (!qualifiers.contains(wordBefore(code, at))) continue;
      std::size_t name = at + 2;
      while (name < code.size() && std::isspace(static_cast<unsigned char>(code[name]))) ++name;
      const std::string_view member = wordAfter(code, name);
      if (member.empty() || std::find(std::begin(kFilesystemValues), std::end(kFilesystemValues), member) !=
                                std::end(kFilesystemValues))
        continue;
      uses.insert({file, lineAt(code, at), "std::filesystem::" + std::string(member)});
    }
    for (const char* name : kFilesystemOnlyNames) {
      for (auto at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (!isWordAt(code, at, name) || isMemberAt(code, at) || writtenAfter(code, at, "::")) continue;
        uses.insert({file, lineAt(code, at), "std::filesystem::" + std::string(name)});
      }
    }
    for (const char* name : kEnvironmentReads) {
      for (auto at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (isWordAt(code, at, name) && !isMemberAt(code, at)) uses.insert({file, lineAt(code, at), name});
      }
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

// The files at the top of App/ that assemble the folders: the entry point, the delegate that
// builds the features, the services it takes from them in their order, and the synced settings
// it joins from their services. They include the folders by design and belong to none of them.
const char* const kAppAssemblers[] = {"main", "AppDelegate", "AppServices", "LiveSyncedSettings"};

// The part of App/ a path of the app's sources is in: its folder ("System" for
// App/System/Detail/X.h), or for a file at the top of App/ that file itself ("QuitPath" for
// App/QuitPath.h and .cpp); none for the assemblers.
std::optional<std::string> appFolder(const std::string& path) {
  if (!path.starts_with("App/")) return std::nullopt;
  const std::size_t slash = path.find('/', 4);
  if (slash != std::string::npos) return path.substr(4, slash - 4);
  const std::string name = fs::path(path).stem().string();
  if (std::find(std::begin(kAppAssemblers), std::end(kAppAssemblers), name) != std::end(kAppAssemblers))
    return std::nullopt;
  return name;
}

// Two parts of App/ that include each other: for each way, its first include, named by the
// part it reaches.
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

TEST(LayerRules, CoreLeavesFileWorkAndTheEnvironmentToThePlatformLayer) {
  ASSERT_TRUE(fs::exists(SourceScan::sourceRoot() / "Core"));
  for (const auto& use : fileWorkInCore(SourceScan::sourceRoot()))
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

TEST(LayerRules, TheFileWorkCheckFindsEachSpellingAndNamesItsLine) {
  TempHome home;
  const fs::path root = home.root() / "tree";
  const std::vector<SourceScan::Case> cases = {
      {"Core/A/Full.cpp", "#include <filesystem>\nbool e = std::filesystem::exists(p);", 2, "std::filesystem::exists"},
      {"Core/A/Alias.cpp", "namespace fs = std::filesystem;\nvoid f() { fs::copy_file(a, b); }", 2,
       "std::filesystem::copy_file"},
      {"Core/A/Listed.cpp", "for (const auto& e : std::filesystem::directory_iterator(d)) {}", 1,
       "std::filesystem::directory_iterator"},
      {"Core/A/Split.cpp", "void f() {\n  auto s = ::std::filesystem ::\n      status(p);\n}", 2,
       "std::filesystem::status"},
      // An alias declared in one header is used in another file.
      {"Core/B/Names.h", "#pragma once\nnamespace disk = ::std::filesystem;", 1, nullptr},
      {"Core/B/Tidy.cpp", "#include \"Core/B/Names.h\"\nvoid f() {\n  disk::remove_all(p, error);\n}", 3,
       "std::filesystem::remove_all"},
      {"Core/B/Taken.cpp", "using std::filesystem::rename;\n", 1, "std::filesystem::rename"},
      {"Core/B/Opened.cpp", "using namespace std::filesystem;\nbool b = exists(p);", 1,
       "using namespace std::filesystem"},
      {"Core/B/Found.cpp", "bool folder(const std::filesystem::path& p) { return is_directory (p); }", 1,
       "std::filesystem::is_directory"},
      {"Core/C/Env.cpp", "const char* t = std::getenv(\"TMPDIR\");", 1, "getenv"},
      {"Core/C/Secure.cpp", "\nauto h = ::secure_getenv(\"HOME\");", 2, "secure_getenv"},
      {"Core/C/Bare.h", "#pragma once\nextern char** environ;", 2, "environ"},
      {"Core/C/Plain.cpp", "int f() {\n  return getenv (\"X\") != nullptr;\n}", 2, "getenv"},
      // Path algebra, the library's values and members of other types of the same names.
      {"Core/D/Algebra.cpp",
       "namespace fs = std::filesystem;\nfs::path p = fs::path(a).lexically_normal();\nauto n = p.filename(); "
       "auto up = p.parent_path();\nauto m = fs::perms::owner_read; char s = fs::path::preferred_separator;\n"
       "throw std::filesystem::filesystem_error(\"x\", p, ec);",
       1, nullptr},
      {"Core/D/Members.cpp",
       "auto s = job.status(); store.remove(k); e->is_directory(); Store::exists(k); a.file_size();\n"
       "v.erase(std::remove(v.begin(), v.end(), x)); auto t = SessionTransition::remove(); bool my_is_empty = 0;",
       1, nullptr},
      {"Core/D/Said.cpp", "// std::filesystem::remove(p) and getenv(\"X\")\n/* fs::exists */", 1, nullptr},
      {"Platform/Paths.cpp", "namespace fs = std::filesystem;\nbool b = fs::exists(std::getenv(\"HOME\"));", 2, nullptr},
      {"App/Launch.cpp", "const char* t = std::getenv(\"TERMINAL\");", 1, nullptr},
  };
  EXPECT_EQ(fileWorkInCore(root), SourceScan::writeCases(root, cases));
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
      // A file at the top of App/ is a part of its own: an engine there and the folder whose
      // feature it serves include each other.
      {"App/Upkeep.cpp", "#include \"App/Upkeep.h\"\n#include \"App/Agents/Resolver.h\"", 2, "App/Agents"},
      {"App/Upkeep.h", "#pragma once\n#include \"App/Agents/HookInstaller.h\"", 2, nullptr},
      {"App/Agents/Feature.cpp", "#include \"App/Agents/Feature.h\"\n#include \"App/Upkeep.h\"", 2, "App/Upkeep"},
      // One way only, and an assembler at the top of App/ both ways: allowed.
      {"App/Cleanup/View.cpp", "#include \"App/FileLists/CleanupBlock.h\"", 1, nullptr},
      {"App/Cloud/Feature.cpp", "#include \"App/AppEnvironment.h\"", 1, nullptr},
      {"App/FailureNotice.cpp", "#include \"App/FailureNotice.h\"", 1, nullptr},
      {"App/Cloud/Link.cpp", "#include \"App/FailureNotice.h\"", 1, nullptr},
      {"App/AppDelegate.cpp", "#include \"App/Cloud/CloudFeature.h\"", 1, nullptr},
      {"App/LiveSyncedSettings.cpp", "#include \"App/Settings/SyncedSettings.h\"", 1, nullptr},
      {"App/Settings/Sync.cpp", "#include \"App/LiveSyncedSettings.h\"", 1, nullptr},
      // Said, not included; and the same folder.
      {"App/FileLists/Block.cpp", "// #include \"App/Cleanup/CleanupModel.h\"", 1, nullptr},
      {"App/Websites/Row.cpp", "#include \"App/Websites/SiteRow.h\"", 1, nullptr},
  };
  const std::set<Use> expected = SourceScan::writeCases(root, files);
  EXPECT_EQ(foldersIncludingEachOther(root), expected);
}
