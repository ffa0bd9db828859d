// Runs the real `vesk` in a throw-away X desktop with a tray host, clicks its main item and
// checks the screenshots: tray icons drawn, and the overview popup shown with the usage of both
// providers from a stored snapshot. Skips without Xvfb, trayer, xdotool and ImageMagick.
// The popover's content is also drawn in this process on light and dark palettes, where its
// widget tree can be read, and the processor item is shown in this process's own tray, fed
// fixed readings, and read back. The pictures stay in the test's temporary folder for a look.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "App/OverviewPopover.h"
#include "App/System/MetricIcon.h"
#include "App/System/MetricStatusItem.h"
#include "App/System/MetricTrayModel.h"
#include "Core/Usage/SnapshotStore.h"
#include "Platform/Defaults.h"
#include "PlatformUI/Popover.h"
#include "PlatformUI/TrayStatusItem.h"
#include "tests/support/FakeOverviewModel.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/XDesktop.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// What a whole test may spend waiting for the desktop, the app and the pictures: well under
// CTest's 120 s, so a hang ends with the test saying what it waited for.
constexpr auto kTestGuard = 100s;

// Checks `done` five times a second (each check runs X tools) until it holds or `budget` is spent.
bool poll(const test::WaitBudget& budget, const std::function<bool()>& done) {
  return budget.waitUntil([&] {
    if (done()) return true;
    QThread::msleep(200);
    return false;
  });
}

// Whether a tray host owns the system tray of `display`'s first screen, so icons can dock.
bool trayIsOwned(const QString& display) {
  xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(connection)) {
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom) {
      auto* owner =
          xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_WINDOW_NONE;
      std::free(owner);
      std::free(atom);
    }
  }
  xcb_disconnect(connection);
  return owned;
}

class Desktop {
 public:
  // The tray host: trayer's XEmbed tray at the top right, or an LXQt panel along the top that
  // shows StatusNotifierItems (and is their watcher on the session bus).
  enum class Panel { trayer, statusNotifier };
  static constexpr int kPanelHeight = 28;  // logical pixels

  // `tint`: the panel's colour; `scale`: the panel's scale factor, so it is kPanelHeight ×
  // `scale` device pixels high. Whether the panel came up is `ready()`.
  Desktop(const test::WaitBudget& budget, const QString& tint, QSize screen, Panel panel = Panel::trayer, int scale = 1)
      : panelHeight_(kPanelHeight * scale) {
    // Xvfb picks a free display itself and names it once it accepts clients, so tests running
    // at the same time never share one.
    const QString depth = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", depth, "-nolisten", "tcp"});
    budget.waitUntil([&] {
      xvfb_.waitForReadyRead(100);
      return xvfb_.canReadLine();
    });
    display_ = QStringLiteral(":") + QString::fromLatin1(xvfb_.readLine()).trimmed();
    if (panel == Panel::trayer) {
      const QString height = QString::number(panelHeight_);
      panel_.setProcessEnvironment(environment());
      panel_.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                              height, "--transparent", "false", "--tint", tint, "--SetDockType", "true"});
      // Icons dock once trayer owns the tray; its panel shows once mapped.
      ready_ = poll(budget, [&] {
        return trayIsOwned(display_) && run({"xdotool", "search", "--onlyvisible", "--class", "trayer"}) == 0;
      });
      return;
    }
    // A panel with only its StatusNotifierItem area, opaque in the tint (it is translucent, so
    // black without a compositor, unless told a colour and full opacity).
    const QString colour = QStringLiteral("#") + tint.mid(2);
    const bool dark = QColor(colour).lightness() < 128;
    test::writeText(fs::path(panelConfig_.path().toStdString()) / "lxqt/lxqt.conf",
                    std::string("[General]\ntheme=") + (dark ? "dark" : "light") + "\n");
    test::writeText(fs::path(panelConfig_.path().toStdString()) / "lxqt/panel.conf",
                    "[General]\n__userfile__=true\npanels=panel1\n[panel1]\nplugins=statusnotifier\nposition=Top\n"
                    "panelSize=" + std::to_string(kPanelHeight) + "\niconSize=22\nbackground-color=" + colour.toStdString() +
                    "\nopacity=100\n[statusnotifier]\ntype=statusnotifier\n");
    auto env = environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), panelConfig_.path());
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    panel_.setProcessEnvironment(env);
    panel_.start(QStringLiteral("lxqt-panel"), {});
    // The panel owns the watcher's name once it can take items, and draws itself a moment
    // later: wait for both, so a screenshot taken now shows the empty panel.
    const fs::path probe = fs::path(panelConfig_.path().toStdString()) / "drawn.png";
    ready_ = poll(budget, [&] { return hasWatcher(); }) &&
             poll(budget, [&] { return screenshot(probe).pixelColor(screen.width() / 2, panelHeight_ / 2) == QColor(colour); });
  }
  ~Desktop() {
    for (QProcess* p : {&panel_, &xvfb_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }

  // The X server runs and the panel is up, ready to take items.
  bool ready() const { return ready_; }
  // In device pixels.
  int panelHeight() const { return panelHeight_; }

  bool hasWatcher() const {
    QString answer;
    run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"},
        &answer);
    return answer.contains(QStringLiteral("true"));
  }

  QProcessEnvironment environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
  }

  int run(const QStringList& command, QString* output = nullptr) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(command.front(), command.mid(1));
    if (!p.waitForFinished(10000)) return -1;
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // Clicks with xdotool at `where` ("--window ID X Y", or "X Y" on the screen), never as the
  // second half of a double click.
  void click(const QStringList& where) {
    clicks_.click([&] { run(QStringList{"xdotool", "mousemove"} + where + QStringList{"click", "1"}); });
  }

  // A window's place on the screen.
  QRect geometry(const QString& window) const {
    QString shell;
    run({"xdotool", "getwindowgeometry", "--shell", window}, &shell);
    std::map<QString, int> field;
    for (const QString& line : shell.split('\n', Qt::SkipEmptyParts)) field[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return QRect(field["X"], field["Y"], field["WIDTH"], field["HEIGHT"]);
  }

  // The first visible window whose name matches `pattern`.
  std::optional<QString> visibleWindow(const QString& pattern) const {
    QString found;
    if (run({"xdotool", "search", "--onlyvisible", "--name", pattern}, &found) != 0) return std::nullopt;
    const QStringList windows = found.split('\n', Qt::SkipEmptyParts);
    if (windows.isEmpty()) return std::nullopt;
    return windows.first();
  }

  QImage screenshot(const fs::path& file) const {
    run({"import", "-window", "root", QString::fromStdString(file.string())});
    return QImage(QString::fromStdString(file.string()));
  }

 private:
  int panelHeight_;
  QString display_;
  QTemporaryDir panelConfig_;
  QProcess xvfb_;
  QProcess panel_;
  bool ready_ = false;
  test::SingleClicks clicks_;
};

// Why the real app cannot run on a desktop here (a missing program, no vesk build); empty when
// it can.
std::string missingForDesktopRun(std::initializer_list<const char*> programs) {
  if (auto missing = test::missingProgram(programs); !missing.empty()) return missing + " is not installed";
  const fs::path vesk = fs::path(VESK_BINARY_DIR) / "vesk";
  if (!fs::exists(vesk)) return "no vesk program at " + vesk.string();
  return {};
}

// A new folder for a run's screenshots in the test's temporary folder, kept for a look.
fs::path shotsFolder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("vesk-" + name + "-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

// The real vesk with a home and a session bus of its own (another test's vesk on a shared bus
// would take this launch over) and the given system metrics enabled, on a throw-away desktop.
class DesktopRun {
 public:
  explicit DesktopRun(const std::string& enabledMetrics) {
    test::qtApp();
    test::writeText(home_.root() / "config/app.halvendrik.Vesk/defaults.json",
                    R"({"enabledSystemMetrics":)" + enabledMetrics + "}");
  }
  bool busStarted() const { return bus_.started(); }
  const test::TempHome& home() const { return home_; }
  // What is left of the test's time for waiting.
  const test::WaitBudget& budget() const { return budget_; }

  Desktop& openDesktop(const QString& tint = QStringLiteral("0x303030"), QSize screen = {1280, 800},
                       Desktop::Panel panel = Desktop::Panel::trayer, int scale = 1) {
    desktop_ = std::make_unique<Desktop>(budget_, tint, screen, panel, scale);
    return *desktop_;
  }
  // Starts vesk on the desktop; `environment` adds to the desktop's.
  bool launch(const std::map<QString, QString>& environment = {}) {
    auto env = desktop_->environment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const auto& [name, value] : environment) env.insert(name, value);
    app_.setProcessEnvironment(env);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(QString::fromStdString((fs::path(VESK_BINARY_DIR) / "vesk").string()), {});
    return app_.waitForStarted(5000);
  }
  QProcess& app() { return app_; }

 private:
  // Torn down from the last: the app, then its desktop, bus and home.
  test::WaitBudget budget_{kTestGuard};
  test::TempHome home_;
  test::PrivateSessionBus bus_;
  std::unique_ptr<Desktop> desktop_;
  QProcess app_;
};

// Both providers: Claude signed out but with its last windows (the hint and the links show),
// Codex with a plan, credits and a window near its limit.
UsageSnapshot bothProviders(Dates::Date now) {
  ProviderUsage claude{.provider = Provider::claude, .plan = "max", .planMultiplier = 5,
                       .windows = {UsageWindow{"claude-5h", 300, std::nullopt, 42, now + 2h},
                                   UsageWindow{"claude-7d", 10080, std::nullopt, 61, now + 50h}},
                       .updatedAt = now - 1min, .setup = ProviderSetup::claudeCodeSignedOut};
  ProviderUsage codex{.provider = Provider::codex, .plan = "pro",
                      .windows = {UsageWindow{"codex-300", 300, std::nullopt, 12, now + 3h},
                                  UsageWindow{"codex-10080", 10080, std::nullopt, 93, now + 100h}},
                      .credits = Credits{.balance = *Decimal::parse("12.5")},
                      .updatedAt = now - 1min};
  return UsageSnapshot{{claude, codex}};
}

// Distinct colours in a region: a blank or a flat panel has very few.
std::size_t colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  return seen.size();
}

QPalette darkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::Mid, QColor(0x55, 0x55, 0x55));
  dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
  return dark;
}

TEST(TrayScreenshotTest, TheOverviewDrawsBothProvidersOnLightAndDarkPalettes) {
  auto& app = test::qtApp();
  test::TempHome home;
  const fs::path shots = fs::path(::testing::TempDir()) / "vesk-overview";
  fs::create_directories(shots);
  ManualScheduler scheduler;
  const auto snapshot = bothProviders(scheduler.clock().now());
  const QPalette light = app.palette();
  for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", darkPalette()}}) {
    app.setPalette(palette);
    test::FakeOverviewModel model;
    model.publish(snapshot);
    OverviewPopover popover(
        model, OverviewPopover::Dependencies{[] {}, [] {}, ProviderSetupLinks::Actions{[] {}, [](const QUrl&) {}}, {}, &scheduler});
    popover.show();
    test::processEvents();
    const QImage picture = popover.grab().toImage();
    picture.save(QString::fromStdString((shots / (std::string(name) + ".png")).string()));
    EXPECT_EQ(picture.width(), OverviewPopover::kWidth * picture.devicePixelRatio()) << name;
    EXPECT_GT(colours(picture), 40u) << name << ": the picture looks blank; see " << shots;

    QStringList texts;
    for (const auto* label : popover.findChildren<QLabel*>()) texts << label->text();
    for (const char* expected : {"Vesk", "Claude", "Max 5\u00D7", "Codex", "Pro", "42%", "61%", "12%", "93%"})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << name << ": no \"" << expected << "\" in "
                                                                << texts.join(" | ").toStdString();
    auto* claude = popover.findChild<QWidget*>(QStringLiteral("provider.claude"));
    auto* codex = popover.findChild<QWidget*>(QStringLiteral("provider.codex"));
    ASSERT_TRUE(claude && codex) << name;
    EXPECT_LT(claude->geometry().bottom(), codex->geometry().top()) << name;
    EXPECT_TRUE(claude->findChild<QWidget*>(QStringLiteral("setupLinks"))) << name;
    // Nothing is cut off at the right edge of the fixed width.
    for (auto* widget : popover.findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      const QRect inPopover(widget->mapTo(&popover, QPoint(0, 0)), widget->size());
      EXPECT_LE(inPopover.right(), OverviewPopover::kWidth - 1) << name << ": " << widget->metaObject()->className()
                                                                << " " << widget->objectName().toStdString();
    }
    // No data yet: the centred "Waiting for data" panel.
    test::FakeOverviewModel waitingModel;
    OverviewPopover waiting(waitingModel, OverviewPopover::Dependencies{
                                              [] {}, [] {}, ProviderSetupLinks::Actions{[] {}, [](const QUrl&) {}}, {}, &scheduler});
    waiting.show();
    test::processEvents();
    const QImage waitingPicture = waiting.grab().toImage();
    waitingPicture.save(QString::fromStdString((shots / (std::string(name) + "-waiting.png")).string()));
    auto* panel = waiting.findChild<QWidget*>(QStringLiteral("waitingForData"));
    ASSERT_TRUE(panel) << name;
    EXPECT_GT(panel->width(), OverviewPopover::kWidth - 2 * 14 - 1) << name << ": the panel spans the column";
    EXPECT_GT(colours(waitingPicture), 10u) << name;
  }
  app.setPalette(light);
}

// Pixels of the tray strip (the top right) that changed between two screenshots.
int changedTrayPixels(const QImage& before, const QImage& after) {
  int changed = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = before.width() - 500; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
  return changed;
}

TEST(TrayScreenshotTest, ShowsTheTrayItemsAndOpensTheOverviewOnClick) {
  if (const auto missing = missingForDesktopRun({"Xvfb", "trayer", "xdotool", "import"}); !missing.empty())
    GTEST_SKIP() << missing;
  DesktopRun run(R"(["cpu","gpu","memory","disk","network","temperature"])");
  if (!run.busStarted()) GTEST_SKIP() << "dbus-daemon is not available";
  // Both agents count as installed, so the refresh at start keeps both in the snapshot; their
  // command-line tools fail at once, so both keep their stored windows.
  for (const char* tool : {"claude", "codex"}) {
    const fs::path program = run.home().home() / ".local/bin" / tool;
    test::writeText(program, "#!/bin/sh\nexit 1\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  SnapshotStore::save(bothProviders(std::chrono::system_clock::now()));
  const fs::path shots = shotsFolder("tray");

  Desktop& desktop = run.openDesktop();
  ASSERT_TRUE(desktop.ready()) << "Xvfb or trayer did not start";
  const QImage empty = desktop.screenshot(shots / "empty.png");
  ASSERT_FALSE(empty.isNull());
  ASSERT_TRUE(run.launch());
  QProcess& app = run.app();
  // A sanitizer build on a busy machine takes a while to start: wait for the icons, not a set time.
  EXPECT_TRUE(poll(run.budget(), [&] {
    return changedTrayPixels(empty, desktop.screenshot(shots / "items.png")) > 400;
  })) << "no tray icons drawn; see " << shots;

  // The main item is the first one created; find the tray icon windows of vesk and click each
  // until the overview appears. A metric's item opens its detail instead: closed again.
  QString windows;
  desktop.run({"xdotool", "search", "--pid", QString::number(app.processId())}, &windows);
  std::optional<QString> popup;
  for (const QString& window : windows.split('\n', Qt::SkipEmptyParts)) {
    if (desktop.geometry(window).top() > 1) continue;
    desktop.click({"--window", window, "8", "8"});
    const QString anyPopover = QStringLiteral("^(Vesk|Processor|Graphics|Memory|Disk|Network|Temperature)$");
    std::optional<QString> opened;
    ASSERT_TRUE(poll(run.budget(), [&] { return (opened = desktop.visibleWindow(anyPopover)).has_value(); }))
        << "a click on a tray item opened nothing; see " << shots;
    QString title;
    desktop.run({"xdotool", "getwindowname", *opened}, &title);
    if (title.trimmed() == QStringLiteral("Vesk")) {
      popup = opened;
      break;
    }
    desktop.click({"--window", window, "8", "8"});
    ASSERT_TRUE(poll(run.budget(), [&] { return !desktop.visibleWindow(anyPopover); }))
        << "a second click left " << title.toStdString() << " open";
  }
  ASSERT_TRUE(popup) << "no overview window after clicking the tray items; see " << shots;
  // The refresh the opening started, and the redraw after it: two provider blocks with their
  // bars are far taller than the "Waiting for data" panel.
  QRect area;
  QImage popover;
  EXPECT_TRUE(poll(run.budget(), [&] {
    area = desktop.geometry(*popup);
    popover = desktop.screenshot(shots / "popover.png").copy(area);
    return area.height() > 250 && colours(popover) > 40;
  })) << "the overview shows no usage or looks blank (" << area.height() << " pixels high); see " << shots;
  popover.save(QString::fromStdString((shots / "popover-only.png").string()));
  EXPECT_EQ(area.width(), OverviewPopover::kWidth);

  app.terminate();  // SIGTERM: the app stops in order and exits
  EXPECT_TRUE(app.waitForFinished(static_cast<int>(std::chrono::milliseconds(test::kHangGuard).count())))
      << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

// The tray icon windows of a process: (window id, geometry).
std::vector<std::pair<QString, QRect>> trayWindows(const Desktop& desktop, qint64 pid) {
  QString windows;
  desktop.run({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)}, &windows);
  std::vector<std::pair<QString, QRect>> found;
  for (const QString& window : windows.split('\n', Qt::SkipEmptyParts)) {
    const QRect area = desktop.geometry(window);
    if (area.height() > 0 && area.height() <= 64 && area.top() < 28) found.emplace_back(window, area);
  }
  return found;
}

// The places of the items a panel draws itself (StatusNotifierItems): the runs of columns of
// the panel's strip, `height` pixels high, that changed since `empty`.
std::vector<QRect> itemsInStrip(const QImage& empty, const QImage& now, int height) {
  std::vector<QRect> items;
  std::optional<int> start;
  for (int x = 0; x <= now.width(); ++x) {
    bool changed = false;
    for (int y = 0; x < now.width() && y < height && !changed; ++y) changed = empty.pixel(x, y) != now.pixel(x, y);
    if (changed && !start) start = x;
    if (!changed && start) {
      items.emplace_back(*start, 0, x - *start, height);
      start.reset();
    }
  }
  return items;
}

// On a 1600x900 screen (at scale 2, 3200x1800 with the panel and the app at scale 2) with a
// panel along the top and no usage data yet: a click on each item opens its popover under that
// item, 4 logical pixels away from it, inside the screen, at the content's width (plus the
// scroll bar of a detail taller than the room); a second click on the item closes it. The
// screenshots stay in the test's temporary folder for a look.
void expectPopoversOpenUnderTheirItems(Desktop::Panel panel, const std::string& name, int scale = 1) {
  if (const auto missing = missingForDesktopRun({"Xvfb", "trayer", "lxqt-panel", "dbus-send", "xdotool", "import"});
      !missing.empty())
    GTEST_SKIP() << missing;
  DesktopRun run(R"(["cpu"])");
  if (!run.busStarted()) GTEST_SKIP() << "dbus-daemon is not available";
  const fs::path shots = shotsFolder(std::string("popovers-") + name);
  const QRect screen(0, 0, 1600 * scale, 900 * scale);
  Desktop& desktop = run.openDesktop(QStringLiteral("0x303030"), screen.size(), panel, scale);
  ASSERT_TRUE(desktop.ready()) << "Xvfb or the panel did not start";
  const QImage empty = desktop.screenshot(shots / "empty.png");
  ASSERT_TRUE(run.launch({{QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale)}}));
  // The main item and the processor's.
  std::vector<QRect> items;
  poll(run.budget(), [&] {
    items.clear();
    if (panel == Desktop::Panel::trayer) {
      for (const auto& [window, area] : trayWindows(desktop, run.app().processId())) items.push_back(area);
    } else {
      items = itemsInStrip(empty, desktop.screenshot(shots / "items.png"), desktop.panelHeight());
    }
    return items.size() == 2;
  });
  ASSERT_EQ(items.size(), 2u) << "the tray items did not appear; see " << shots;
  desktop.screenshot(shots / "items.png");

  std::set<QString> opened;
  for (const QRect& item : items) {
    const QStringList atItem{QString::number(item.center().x()), QString::number(item.center().y())};
    desktop.click(atItem);
    std::optional<QString> popup;
    ASSERT_TRUE(poll(run.budget(), [&] { return (popup = desktop.visibleWindow(QStringLiteral("^(Vesk|Processor)$"))).has_value(); }))
        << "no popover after clicking the item at " << item.x() << "; see " << shots;
    QString title;
    desktop.run({"xdotool", "getwindowname", *popup}, &title);
    title = title.trimmed();
    opened.insert(title);
    const QRect area = desktop.geometry(*popup);
    const std::string trace = title.toStdString() + " at " + std::to_string(area.x()) + "," + std::to_string(area.y()) +
                              " " + std::to_string(area.width()) + "x" + std::to_string(area.height()) +
                              " for the item at " + std::to_string(item.x()) + "," + std::to_string(item.y()) + " " +
                              std::to_string(item.width()) + "x" + std::to_string(item.height()) + "; see " + shots.string();
    // Its first redraw, for the picture.
    QImage drawn;
    EXPECT_TRUE(poll(run.budget(), [&] {
      drawn = desktop.screenshot(shots / (title.toStdString() + ".png")).copy(area);
      return colours(drawn) > 10;
    })) << "blank: " << trace;
    drawn.save(QString::fromStdString((shots / (title.toStdString() + "-only.png")).string()));
    EXPECT_TRUE(screen.contains(area)) << trace;
    EXPECT_GE(area.top(), desktop.panelHeight()) << "over the panel: " << trace;
    // An XEmbed icon's window may stop short of the panel's edge; a panel's own item reaches it.
    // At scale 2 an edge on an odd device pixel rounds to the logical pixel after it.
    EXPECT_NEAR(area.top(), item.bottom() + 1 + Popover::kGap * scale, scale - 1)
        << "not 4 logical pixels under the item: " << trace;
    EXPECT_TRUE(area.left() <= item.center().x() && item.center().x() <= area.right()) << "away from its item: " << trace;
    EXPECT_GE(area.width(), OverviewPopover::kWidth * scale) << trace;
    EXPECT_LE(area.width(), (OverviewPopover::kWidth + 24) * scale) << trace;
    EXPECT_GT(area.height(), 100) << trace;

    desktop.click(atItem);
    EXPECT_TRUE(poll(run.budget(), [&] { return !desktop.visibleWindow(QStringLiteral("^") + title + QStringLiteral("$")); }))
        << "a second click left it open: " << trace;
  }
  EXPECT_EQ(opened, (std::set<QString>{QStringLiteral("Vesk"), QStringLiteral("Processor")}));
}

TEST(TrayScreenshotTest, PopoversOpenUnderTheirItemsInTheXEmbedTray) {
  expectPopoversOpenUnderTheirItems(Desktop::Panel::trayer, "trayer");
}
TEST(TrayScreenshotTest, PopoversOpenUnderTheirItemsOnAStatusNotifierPanel) {
  expectPopoversOpenUnderTheirItems(Desktop::Panel::statusNotifier, "lxqt");
}
// The hosts report the display's pixels or their own; Qt's windows count in logical ones.
TEST(TrayScreenshotTest, PopoversOpenUnderTheirItemsInTheXEmbedTrayAtScaleTwo) {
  expectPopoversOpenUnderTheirItems(Desktop::Panel::trayer, "trayer-2x", 2);
}
TEST(TrayScreenshotTest, PopoversOpenUnderTheirItemsOnAStatusNotifierPanelAtScaleTwo) {
  expectPopoversOpenUnderTheirItems(Desktop::Panel::statusNotifier, "lxqt-2x", 2);
}

// The digits tesseract reads in `crop` (one tray icon at 1x) when the plate has the grey
// level `plate`: digits are the pixels far from it that do not reach the icon's edge (the
// panel and the plate's rim do). Scaled up eight times, black on white.
std::optional<int> readDigitsOn(const QImage& icon, int plate, const fs::path& file) {
  const int w = icon.width(), h = icon.height();
  std::vector<char> far(static_cast<size_t>(w * h)), reached(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) far[static_cast<size_t>(y * w + x)] = std::abs(qGray(icon.pixel(x, y)) - plate) > 70;
  std::vector<std::pair<int, int>> stack;
  for (int x = 0; x < w; ++x) stack.insert(stack.end(), {{x, 0}, {x, h - 1}});
  for (int y = 0; y < h; ++y) stack.insert(stack.end(), {{0, y}, {w - 1, y}});
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    const size_t i = static_cast<size_t>(y * w + x);
    if (reached[i] || !far[i]) continue;
    reached[i] = 1;
    stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  QImage mask(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      mask.setPixel(x, y, far[i] && !reached[i] ? 0xFF000000 : 0xFFFFFFFF);
    }
  // A white margin, then eight times larger and smoothed, as tesseract reads print.
  QImage framed(w + 8, h + 8, QImage::Format_RGB32);
  framed.fill(Qt::white);
  QPainter(&framed).drawImage(4, 4, mask);
  const QImage big = framed.scaled(framed.size() * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  big.save(QString::fromStdString(file.string()));
  QProcess tesseract;
  tesseract.start(QStringLiteral("tesseract"), {QString::fromStdString(file.string()), QStringLiteral("stdout"),
                                                QStringLiteral("--psm"), QStringLiteral("7"), QStringLiteral("-c"),
                                                QStringLiteral("tessedit_char_whitelist=0123456789")});
  if (!tesseract.waitForFinished(30000)) return std::nullopt;
  bool ok = false;
  const int value = QString::fromUtf8(tesseract.readAllStandardOutput()).trimmed().toInt(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// What tesseract reads in `crop` (one tray icon at 1x). The plate is one of the two grey
// levels most common in the icon's middle (digits as tall as the slot allows may cover more of
// the middle than the plate does); each is tried.
std::vector<int> readDigits(const QImage& crop, const fs::path& folder, const std::string& name, int attempt) {
  const QImage icon = crop.convertToFormat(QImage::Format_RGB32);
  const int w = icon.width(), h = icon.height();
  if (w < 8 || h < 8) return {};
  std::map<int, int> middle;
  for (int y = h / 3; y < 2 * h / 3; ++y)
    for (int x = w / 4; x < 3 * w / 4; ++x) ++middle[qGray(icon.pixel(x, y)) / 16];
  std::vector<std::pair<int, int>> common(middle.begin(), middle.end());
  std::sort(common.begin(), common.end(), [](auto a, auto b) { return a.second > b.second; });
  std::vector<int> reads;
  for (size_t i = 0; i < common.size() && i < 2; ++i) {
    const fs::path file = folder / (name + "-" + std::to_string(attempt) + "-" + std::to_string(i) + ".png");
    if (auto value = readDigitsOn(icon, common[i].first * 16 + 8, file)) reads.push_back(*value);
  }
  return reads;
}

// What the tray items of this process need of a monitor: nothing but their readings, which the
// test hands them itself.
class FixedReadings final : public MetricTrayModel {
 public:
  bool isSuspended() const override { return false; }
  const std::set<SystemMetric>& enabledMetrics() const override { return metrics_; }
  const std::vector<SystemMetric>& metricOrder() const override { return order_; }
  const std::optional<SystemReading>& reading() const override { return reading_; }
  const std::optional<std::set<SystemMetric>>& unavailableMetrics() const override { return unavailable_; }
  void detailDidOpen(SystemMetric) override {}
  void detailDidClose(SystemMetric) override {}
  void observe(QObject*, std::function<void()>) override {}

 private:
  std::set<SystemMetric> metrics_{SystemMetric::cpu};
  std::vector<SystemMetric> order_{SystemMetric::cpu};
  std::optional<SystemReading> reading_;
  std::optional<std::set<SystemMetric>> unavailable_ = std::set<SystemMetric>{};
};

// At 1x on a trayer panel of `tint`, OCR reads the processor item's digits as the reading the
// item was drawn from. The item is the app's own, in this process's tray, fed fixed readings:
// the picture is compared with its own value, whatever the machine's load does meanwhile.
void expectProcessorItemReadsAsDrawn(const char* tint) {
  if (const auto missing = test::missingProgram({"Xvfb", "trayer", "import", "tesseract"}); !missing.empty())
    GTEST_SKIP() << missing << " is not installed";
  if (qApp) GTEST_SKIP() << "the application already runs on another display; run this test on its own";
  qputenv("QT_SCALE_FACTOR", "1");
  test::XDesktop desktop{QString::fromLatin1(tint)};
  ASSERT_TRUE(desktop.isRunning()) << "Xvfb or trayer did not start";
  test::qtApp();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const test::WaitBudget budget(kTestGuard);
  ASSERT_TRUE(budget.waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray host";

  const auto host = TrayHost::forThisMachine(Scheduler::main());
  FixedReadings monitor;
  MetricStatusItem item(SystemMetric::cpu, monitor, std::make_unique<TrayStatusItem>(*host), {},
                        std::make_shared<SystemClock>());
  const fs::path shots = shotsFolder(std::string("ocr-") + tint);
  const QString screenFile = QString::fromStdString((shots / "screen.png").string());
  int attempt = 0;
  // Two values on the grey plate, which is the one the reader tells from the digits.
  // (Tesseract reads a line; a single digit is no line to it.)
  for (const int percent : {38, 61}) {
    SystemReading reading;
    reading.date = std::chrono::system_clock::now();
    reading.cpu = CPULoad{percent / 100.0, 0, {}};
    item.render(reading);
    // Until the host has embedded the icon Qt reports it at the origin; the X server shows the
    // new picture a while after it was set, longer on a busy machine.
    std::string seen;
    const bool read = budget.waitUntil([&] {
      const auto at = item.item().geometry();
      if (!at || at->topLeft() == QPoint(0, 0)) return false;
      const QImage screen = test::XDesktop::screenshot(screenFile);
      const auto reads = readDigits(screen.copy(*at), shots, "cpu", ++attempt);
      for (const int value : reads) seen += std::to_string(value) + " ";
      return std::find(reads.begin(), reads.end(), percent) != reads.end();
    });
    EXPECT_TRUE(read) << tint << ": drawn with " << percent << "%, OCR read " << seen << "; see " << shots;
  }
}

TEST(TrayScreenshotTest, TheProcessorItemReadsRightOnADarkPanel) { expectProcessorItemReadsAsDrawn("0x303030"); }
TEST(TrayScreenshotTest, TheProcessorItemReadsRightOnALightPanel) { expectProcessorItemReadsAsDrawn("0xe8e8e8"); }

// df's Use% for /.
std::optional<int> dfUsePercent() {
  QProcess df;
  df.start(QStringLiteral("df"), {QStringLiteral("--output=pcent"), QStringLiteral("/")});
  if (!df.waitForFinished(10000)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  bool ok = false;
  const int percent = lines.size() == 2 ? QString(lines[1]).remove('%').trimmed().toInt(&ok) : 0;
  return ok ? std::optional(percent) : std::nullopt;
}

// The percentage whose picture, drawn by the app's renderer for the slot and laid on the
// panel's colour, comes nearest to what the screen shows in `crop` (one tray icon's window at
// 1x). Unlike OCR, which misreads some two-digit values at this size every time, it reads
// every value alike, so a test of a value that stays put (the disk's) cannot fail for the value
// it happens to be.
std::optional<int> matchPercent(SystemMetric metric, const QImage& crop) {
  const QImage screen = crop.convertToFormat(QImage::Format_RGB32);
  const int w = screen.width(), h = screen.height();
  const QRgb panel = screen.pixel(0, 0);
  std::optional<int> best;
  long long bestDifference = std::numeric_limits<long long>::max();
  for (const int side : {std::min(w, h), 22, 24}) {
    if (side > w || side > h) continue;
    for (int value = 0; value <= 100; ++value) {
      const double fraction = value / 100.0;
      QImage picture(side, side, QImage::Format_RGB32);
      picture.fill(panel);
      QPainter(&picture).drawImage(0, 0, MetricIcon::picture(metric, {MetricIcon::Line{std::nullopt, std::to_string(value) + "%",
                                                                                        fractionLevel(fraction)}},
                                                              side));
      for (int dy = 0; dy + side <= h; ++dy)
        for (int dx = 0; dx + side <= w; ++dx) {
          long long difference = 0;
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
              difference += std::abs(qGray(screen.pixel(dx + x, dy + y)) - qGray(picture.pixel(x, y)));
          if (difference < bestDifference) {
            bestDifference = difference;
            best = value;
          }
        }
    }
  }
  return best;
}

// At 1x on a dark trayer panel, the disk item shows df's Use% for /, within one point (df
// rounds up; other programs write meanwhile).
TEST(TrayScreenshotTest, TheDiskItemReadsAsDfCountsIt) {
  if (const auto missing = missingForDesktopRun({"Xvfb", "trayer", "xdotool", "import", "df"});
      !missing.empty())
    GTEST_SKIP() << missing;
  DesktopRun run(R"(["disk"])");
  if (!run.busStarted()) GTEST_SKIP() << "dbus-daemon is not available";
  const fs::path shots = shotsFolder("ocr-disk");
  Desktop& desktop = run.openDesktop();
  ASSERT_TRUE(desktop.ready()) << "Xvfb or trayer did not start";
  ASSERT_TRUE(run.launch({{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1")}}));
  QProcess& app = run.app();
  ASSERT_TRUE(poll(run.budget(), [&] { return trayWindows(desktop, app.processId()).size() == 2; }))
      << "the tray items did not appear";
  std::string seen;
  int attempt = 0;
  const bool agreed = run.budget().waitUntil([&] {
    ++attempt;
    const QImage screen = desktop.screenshot(shots / "screen.png");
    const auto df = dfUsePercent();
    for (const auto& [window, area] : trayWindows(desktop, app.processId())) {
      if (!df) continue;
      if (const auto value = matchPercent(SystemMetric::disk, screen.copy(area))) {
        seen += std::to_string(*value) + " vs df " + std::to_string(*df) + "; ";
        if (std::abs(*value - *df) <= 1) return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(agreed) << "The item and df never agreed in " << attempt << " passes: " << seen << " see " << shots;
  app.terminate();
  app.waitForFinished(10000);
}

}  // namespace
}  // namespace vesk
