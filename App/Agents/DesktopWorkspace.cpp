#include <QProcess>
#include <QString>
#include <QStringList>
#include <thread>

#include "App/Agents/AgentWorkspace.h"
#include "Platform/ProcessRunner.h"
#include "PlatformUI/MainThread.h"

namespace vesk {
namespace {

// The freedesktop workspace: handlers come from .desktop files and mimeapps.list, links go
// through xdg-open. Linux desktops have no cooperative activation and give no program a way to
// raise another program's windows (Wayland forbids it), so yielding does nothing and activate()
// answers false; a started application gets the focus from the desktop's startup rules.
class DesktopWorkspace final : public AgentWorkspace {
 public:
  std::optional<DesktopEntry> applicationForURL(const Url& url) const override {
    return DesktopEntries::schemeHandler(url.scheme);
  }

  void yieldActivation(const DesktopEntry&) override {}

  void openApplication(const DesktopEntry& application, std::function<void(Report)> done) override {
    Report report;
    auto argv = DesktopEntries::commandLine(application);
    if (argv.empty()) {
      report.error = "The start command of " + application.id + " cannot be read";
    } else {
      QStringList arguments;
      for (size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
      // No shell: the Exec line was split by the desktop-entry rules.
      report.running = QProcess::startDetached(QString::fromStdString(argv[0]), arguments);
      if (!report.running) report.error = "Could not start " + argv[0];
    }
    MainThread::post([done = std::move(done), report] { done(report); });
  }

  void openURL(const Url& url, std::function<void(Report)> done) override {
    auto opener = DesktopEntries::findProgram("xdg-open");
    if (!opener) {
      MainThread::post([done = std::move(done)] { done(Report{"xdg-open is not installed", false}); });
      return;
    }
    // xdg-open may wait for the handler in some desktops; it must not hold up the main thread.
    std::thread([opener = *opener, link = url.toString(), done = std::move(done)] {
      Report report;
      try {
        auto output = ProcessRunner::run(opener.string(), {link});
        report.running = output.status == 0;
        if (!report.running) report.error = "xdg-open exited with status " + std::to_string(output.status);
      } catch (const std::exception& error) {
        report.error = error.what();
      }
      MainThread::post([done, report] { done(report); });
    }).detach();
  }

  bool activate(const DesktopEntry&) override { return false; }
};

}  // namespace

std::shared_ptr<AgentWorkspace> AgentWorkspace::desktop() { return std::make_shared<DesktopWorkspace>(); }

}  // namespace vesk
