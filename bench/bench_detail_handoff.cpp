// An open metric detail: it refreshes every 2 seconds, so a minute on screen is 30 refreshes of
// its hand-off buttons, which ask whether an agent app can take a new session. The desktop has
// 300 applications and none of them opens claude:// or codex:// links (the usual case).
// Target: the handler lookup parses the applications at most once per opening.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "App/Agents/AgentLauncher.h"
#include "App/System/Detail/HandoffButtons.h"
#include "Platform/OSReleaseFile.h"
#include "PlatformUI/DesktopApplicationCatalog.h"
#include "PlatformUI/DesktopNotifications.h"
#include "PlatformUI/Scheduler.h"
#include "PlatformUI/Workspace.h"

using namespace vesk;

namespace {

constexpr int kApplications = 300;
constexpr int kRefreshesPerMinute = 30;

struct Desktop {
  Desktop() {
    char pattern[] = "/tmp/vesk-bench-desktop.XXXXXX";
    root = mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      std::filesystem::create_directories(root / name);
      setenv(name, (root / name).c_str(), 1);
    }
    setenv("XDG_DATA_DIRS", (root / "share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "xdg").c_str(), 1);
    const auto applications = root / "share/applications";
    std::filesystem::create_directories(applications);
    for (int i = 0; i < kApplications; ++i) {
      std::ofstream(applications / ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=App " << i << "\nName[de]=Anwendung " << i
          << "\nComment=An application of the desktop\nExec=app" << i << " %U\nIcon=app" << i
          << "\nCategories=Utility;\nMimeType=text/plain;x-scheme-handler/app" << i << ";\n";
    }
    std::ofstream(applications / "mimeapps.list") << "[Default Applications]\ntext/plain=org.example.App1.desktop\n";
  }
  ~Desktop() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void BM_OpenDetailForAMinute(benchmark::State& state) {
  static Desktop desktop;  // one per process: the desktop's folders are read from the environment
  application();
  // As the app holds them: read once in the background, then answered from memory.
  auto catalog = DesktopApplicationCatalog::forThisMachine();
  int reads = 0;
  QObject::connect(catalog.get(), &DesktopApplicationCatalog::changed, [&reads] { ++reads; });
  while (!catalog->isAvailable()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  reads = 0;
  auto workspace = std::make_shared<Workspace>(Workspace::forThisMachine(catalog));
  auto agents =
      std::make_shared<AgentLauncher>(AgentLauncher::forThisMachine(workspace, Scheduler::main(), DesktopNotifications::forThisMachine()));
  auto osRelease = OSReleaseFile::forThisMachine();
  DetailInputs inputs;
  for (auto _ : state) {
    HandoffButtons buttons(SystemMetric::cpu, {agents, workspace, osRelease});
    for (int i = 0; i < kRefreshesPerMinute; ++i) {
      buttons.set(inputs, {}, {});
      QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(buttons.offered());
  }
  state.counters["reads per opening"] = benchmark::Counter(reads, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenDetailForAMinute)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
