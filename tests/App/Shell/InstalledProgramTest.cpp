// Runs `vesk` copied into an install prefix, with Claude Code present in a temporary home, and
// checks what it does to the agents' configuration at start.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "App/Agents/HookInstaller.h"
#include "Core/Sessions/StatusLineChain.h"
#include "Platform/JsonFile.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(InstalledProgramTest, InstallsTheStatusLineAndRepairsDamagedHooks) {
  const fs::path build(VESK_BINARY_DIR);
  if (!fs::exists(build / "vesk") || !fs::exists(build / "vesk-hook")) GTEST_SKIP() << "programs not built";
  test::qtApp();
  test::TempHome home;
  // A bus of its own: another test's vesk on a shared bus would take this launch over.
  test::PrivateSessionBus bus;
  if (!bus.started()) GTEST_SKIP() << "dbus-daemon is not available";
  const fs::path bin = home.root() / "prefix/bin";
  fs::create_directories(bin);
  for (const char* program : {"vesk", "vesk-hook"}) fs::copy_file(build / program, bin / program);

  // Claude Code is present, with a status line of the user's own and our hooks, one event short.
  const fs::path settings = home.home() / ".claude/settings.json";
  test::writeText(settings, R"({"statusLine":{"type":"command","command":"my-line"},"theme":"dark"})");
  HookInstaller installer((bin / "vesk-hook").string(), home.home());
  installer.install();
  auto config = *JsonFile::read(settings);
  ASSERT_TRUE(config["hooks"].is_object());
  config["hooks"].erase(config["hooks"].begin());
  JsonFile::write(settings, config);
  ASSERT_TRUE(installer.isInstalled());

  QProcess app;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QString::fromStdString((bin / "vesk").string()), {});
  ASSERT_TRUE(app.waitForStarted(5000));

  const std::string ours = "'" + (bin / "vesk-hook").string() + "' statusline";
  nlohmann::json now;
  // Up to a minute: a loaded machine starts the sanitized program slowly.
  for (int i = 0; i < 600; ++i) {
    now = JsonFile::read(settings).value_or(nlohmann::json::object());
    if (now.value("/statusLine/command"_json_pointer, std::string()) == ours) break;
    QThread::msleep(100);
  }
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);

  EXPECT_EQ(now.value("/statusLine/command"_json_pointer, std::string()), ours);
  EXPECT_EQ(now["theme"], "dark");  // the user's other settings stay
  EXPECT_EQ(StatusLineChain::previousCommand(), "my-line");  // kept aside
  // Repaired: installing again would change nothing.
  const auto claude = installer.claudeTarget();
  ASSERT_TRUE(claude);
  EXPECT_EQ(HookInstaller::installing(now, *claude, installer.hookCommand(*claude)), now);
}

}  // namespace
}  // namespace vesk
