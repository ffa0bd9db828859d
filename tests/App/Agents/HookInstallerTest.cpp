/*
 * Runs HookInstaller on real files in a temporary home, covering the session hooks for Claude and
 * Codex and the status line entry in Claude's settings. Each test plants a settings file, installs
 * or uninstalls, and reads the result back as JSON or as text. While our status line is installed,
 * the user's own is kept in StatusLineChain; uninstalling writes it back to the settings and only
 * then drops the kept copy. A file that already existed is copied once to a .vesk-backup beside it
 * before it is changed.
 */
#include "App/Agents/HookInstaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Core/Sessions/HookConfig.h"
#include "Core/Sessions/StatusLineChain.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The struct starts zeroed, so a path that cannot be read gives 0, which none of the expected
// modes match.
mode_t modeOf(const fs::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class HookInstallerTest : public ::testing::Test {
 protected:
  // The space in the helper's path makes every written command depend on correct quoting.
  HookInstallerTest() : installer_("/opt/Vesk App/bin/vesk-hook", home_.home(), "") {}

  fs::path claudeFile() const { return home_.home() / ".claude/settings.json"; }
  fs::path codexFile() const { return home_.home() / ".codex/hooks.json"; }
  static json read(const fs::path& file) { return json::parse(test::readText(file)); }

  // Must stay above installer_: members are built in this order, and the installer's constructor
  // takes the home path.
  test::TempHome home_;
  HookInstaller installer_;
};

}  // namespace

TEST_F(HookInstallerTest, InstallsOnlyForInstalledAgentsWithTheirModes) {
  // An empty file is taken as empty settings, unlike one holding only blanks, which is refused in
  // a later test.
  test::writeText(claudeFile(), "");
  installer_.install();
  const json claude = read(claudeFile());
  EXPECT_EQ(claude.size(), 1u);
  EXPECT_EQ(claude["hooks"].size(), 6u);
  EXPECT_EQ(claude["hooks"]["Stop"][0]["hooks"][0]["command"], "'/opt/Vesk App/bin/vesk-hook' claude");
  // There is no .codex folder yet, so Codex counts as not installed and nothing is created for it.
  EXPECT_FALSE(fs::exists(codexFile()));
  EXPECT_TRUE(installer_.isInstalled());

  fs::create_directories(codexFile().parent_path());
  // The .claude folder stays, so Claude still counts as installed and its file is made anew.
  fs::remove(claudeFile());
  installer_.install();
  EXPECT_EQ(modeOf(claudeFile()), 0644u);
  EXPECT_EQ(modeOf(codexFile()), 0600u);
  EXPECT_FALSE(fs::exists(codexFile().string() + ".vesk-backup"));  // created files get no backup
  EXPECT_EQ(read(codexFile())["hooks"]["SessionEnd"][0]["hooks"][0],
            (json{{"type", "command"}, {"command", "'/opt/Vesk App/bin/vesk-hook' codex"}, {"timeout", 2},
                  {"statusMessage", "Vesk session tracking"}}));
  const std::string text = test::readText(codexFile());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("/opt/Vesk App/bin/vesk-hook"), std::string::npos);  // slashes not escaped

  installer_.uninstall();
  // Uninstalling leaves an empty object behind and does not delete the file.
  EXPECT_EQ(read(claudeFile()), json::object());
  EXPECT_FALSE(installer_.isInstalled());
}

TEST_F(HookInstallerTest, KeepsTheUsersFileModeMembersAndOneBackup) {
  const std::string original = R"({"zeta":1,"hooks":{"Stop":[{"hooks":[{"type":"command","command":"mine"}]}]},"alpha":[1,2]})";
  test::writeText(claudeFile(), original);
  ::chmod(claudeFile().c_str(), 0600);
  installer_.install();
  const fs::path backup = claudeFile().string() + ".vesk-backup";
  EXPECT_EQ(test::readText(backup), original);
  // The backup takes over the mode of the file it copies, so private settings stay private in the
  // copy.
  EXPECT_EQ(modeOf(backup), 0600u);
  EXPECT_EQ(modeOf(claudeFile()), 0600u);
  installer_.uninstall();
  EXPECT_EQ(read(claudeFile()), json::parse(original));
  EXPECT_EQ(test::readText(backup), original);  // made once, never refreshed

  const std::string text = test::readText(claudeFile());
  EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));  // keys sorted
}

TEST_F(HookInstallerTest, RefusesFilesThatAreNotObjects) {
  // Blanks only, an array, a cut-off object and a bare string: each must be refused with the file
  // left exactly as it was.
  for (const char* content : {"  \n", "[1,2]", "{\"a\":", "\"text\""}) {
    test::writeText(claudeFile(), content);
    EXPECT_THROW(installer_.install(), HookInstaller::ConfigFileError) << content;
    EXPECT_EQ(test::readText(claudeFile()), content);
    EXPECT_FALSE(installer_.isInstalled());
  }
}

TEST_F(HookInstallerTest, WritesThroughSymbolicLinks) {
  const fs::path real = home_.home() / "dotfiles/claude.json";
  test::writeText(real, "{\"theme\":\"dark\"}");
  fs::create_directories(claudeFile().parent_path());
  fs::create_symlink(real, claudeFile());
  installer_.install();
  EXPECT_TRUE(fs::is_symlink(claudeFile()));
  EXPECT_TRUE(HookConfig::isInstalled(read(real)));
  // The backup lies beside the link's target, not beside the link.
  EXPECT_TRUE(fs::exists(real.string() + ".vesk-backup"));
}

TEST_F(HookInstallerTest, QuotesAwkwardHelperPaths) {
  HookInstaller awkward("/home/o'neil/my apps/vesk-hook", home_.home(), "");
  fs::create_directories(claudeFile().parent_path());
  awkward.install();
  EXPECT_EQ(read(claudeFile())["hooks"]["Stop"][0]["hooks"][0]["command"], "'/home/o'\\''neil/my apps/vesk-hook' claude");
  EXPECT_EQ(awkward.statusLineCommand(), "'/home/o'\\''neil/my apps/vesk-hook' statusline");
}

TEST_F(HookInstallerTest, StatusLineChainsTheUsersOwn) {
  const json mine = {{"type", "command"}, {"command", "~/bin/line.sh"}, {"padding", 0}};
  test::writeText(claudeFile(), json{{"statusLine", mine}, {"model", "opus"}}.dump());
  EXPECT_FALSE(installer_.isStatusLineCurrent());
  installer_.installStatusLine();
  EXPECT_TRUE(installer_.isStatusLineCurrent());
  EXPECT_EQ(StatusLineChain::load(), mine);
  EXPECT_EQ(read(claudeFile())["statusLine"]["command"], "'/opt/Vesk App/bin/vesk-hook' statusline");

  // Same home but another helper path, as after the program was moved.
  HookInstaller moved("/usr/bin/vesk-hook", home_.home(), "");
  moved.installStatusLine();  // over our own entry: the kept one stays
  EXPECT_EQ(StatusLineChain::load(), mine);
  // An entry is current only for the installer whose own command it holds; the file now names
  // /usr/bin/vesk-hook.
  EXPECT_FALSE(installer_.isStatusLineCurrent());

  moved.uninstallStatusLine();
  EXPECT_EQ(read(claudeFile()), (json{{"statusLine", mine}, {"model", "opus"}}));
  EXPECT_FALSE(StatusLineChain::load());

  // Plants a kept copy while the settings hold no entry of ours. Uninstalling must drop the copy
  // without putting it into the file.
  StatusLineChain::save(json{{"type", "command"}, {"command", "stale"}});
  const std::string foreign = test::readText(claudeFile());
  moved.uninstallStatusLine();  // someone else's status line: the file is left alone
  EXPECT_EQ(test::readText(claudeFile()), foreign);
  EXPECT_FALSE(StatusLineChain::load());
}

TEST_F(HookInstallerTest, FailedRestoreKeepsTheKeptStatusLine) {
  const json mine = {{"type", "command"}, {"command", "~/bin/line.sh"}};
  test::writeText(claudeFile(), json{{"statusLine", mine}}.dump());
  installer_.installStatusLine();
  const std::string installed = test::readText(claudeFile());
  {
    // Under this limit the restored settings cannot be written. The block ends it before the test
    // writes files of its own again.
    test::FileSizeLimit tiny(8);
    EXPECT_THROW(installer_.uninstallStatusLine(), std::system_error);
  }
  // The copy may be dropped only after the file is restored; otherwise a failed write would lose
  // the user's status line for good.
  EXPECT_EQ(StatusLineChain::load(), mine);
  EXPECT_EQ(test::readText(claudeFile()), installed);

  test::writeText(claudeFile(), "{not json");
  EXPECT_THROW(installer_.uninstallStatusLine(), HookInstaller::ConfigFileError);
  EXPECT_EQ(StatusLineChain::load(), mine);

  test::writeText(claudeFile(), installed);
  // Once the file is readable again the same call succeeds, so a failed uninstall can simply be
  // repeated.
  installer_.uninstallStatusLine();
  EXPECT_EQ(read(claudeFile()), (json{{"statusLine", mine}}));
  EXPECT_FALSE(StatusLineChain::load());
}

TEST_F(HookInstallerTest, StatusLineNeedsClaudeCode) {
  // Without a .claude folder, installing does nothing and uninstalling finds nothing to undo,
  // neither being an error.
  installer_.installStatusLine();
  EXPECT_FALSE(fs::exists(claudeFile()));
  EXPECT_NO_THROW(installer_.uninstallStatusLine());
}

// Numbers the user wrote must come back exactly as written, whatever we add or remove.
TEST_F(HookInstallerTest, KeepsTheUsersNumbersAsWritten) {
  // Reading these as plain numbers and printing them again would alter several: 1e5 would come
  // back as 100000.0, and 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer
  // holds.
  const std::string numbers[] = {"123456789012345678901234567890", "1e5", "1E+5", "-0.50", "1.5e-300", "3.0", "42",
                                 "18446744073709551616"};
  std::string members;
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    // Each number appears as a member and as the only element of an array, so in the indented
    // output it is followed once by a comma and once by a line break.
    members += "\"n" + std::to_string(i) + "\": " + numbers[i] + ", \"a" + std::to_string(i) + "\": [" + numbers[i] + "], ";
  }
  test::writeText(claudeFile(), "{" + members + R"("statusLine": {"type": "command", "command": "mine", "padding": 1e1}})");
  installer_.install();
  installer_.installStatusLine();
  // Takes out the hooks only. Our status line entry stays, still carrying the user's padding as
  // written.
  installer_.uninstall();
  const std::string text = test::readText(claudeFile());
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_NE(text.find("\"n" + std::to_string(i) + "\": " + numbers[i] + ",\n"), std::string::npos) << text;
    EXPECT_NE(text.find(numbers[i] + "\n"), std::string::npos) << text;
  }
  EXPECT_NE(text.find("\"padding\": 1e1"), std::string::npos) << text;
  // The kept copy is compared by value here, where 1e1 equals 10.0.
  EXPECT_EQ(StatusLineChain::load(), (json{{"type", "command"}, {"command", "mine"}, {"padding", 10.0}}));
  EXPECT_EQ(HookInstaller::readConfig(claudeFile())["n1"], 100000.0);
}

TEST_F(HookInstallerTest, LinksStayLinksEvenWhenDangling) {
  const fs::path dotfiles = home_.root() / "dotfiles";
  fs::create_directories(dotfiles);
  fs::create_directories(claudeFile().parent_path());
  // The target is relative to the link's own folder: two levels up from .claude is the temporary
  // root, where dotfiles lies.
  fs::create_symlink("../../dotfiles/claude.json", claudeFile());  // relative, target missing
  installer_.install();
  EXPECT_TRUE(fs::is_symlink(claudeFile()));
  EXPECT_TRUE(HookConfig::isInstalled(read(dotfiles / "claude.json")));
  // The target did not exist before, so there was nothing to back up.
  EXPECT_FALSE(fs::exists(claudeFile().string() + ".vesk-backup"));
}

TEST_F(HookInstallerTest, SaysWhyAFileCannotBeUsed) {
  fs::create_directories(claudeFile().parent_path());
  const struct {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  } cases[] = {
      {"fifo", [&] { mkfifo(claudeFile().c_str(), 0600); }, "isn't a regular file"},
      {"too large",
       [&] {
         test::writeText(claudeFile(), "{}");
         // One byte more than 64 MiB, made by changing the size instead of writing that much data.
         fs::resize_file(claudeFile(), (64u << 20) + 1);
       },
       "too large"},
      {"deep", [&] { test::writeText(claudeFile(), std::string(100'000, '[') + std::string(100'000, ']')); },
       "isn't valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before planted; on the first pass there is no file, which remove()
    // accepts.
    fs::remove(claudeFile());
    c.plant();
    try {
      installer_.install();
      // Reached only if install() did not throw. An exception of another type is not caught below
      // and fails the test too.
      ADD_FAILURE() << "installed";
    } catch (const HookInstaller::ConfigFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(claudeFile().string() + ".vesk-backup"));
  }
}
