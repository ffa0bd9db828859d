#include <QByteArray>
#include <QUrl>

#include <memory>

#include "App/Agents/AgentWorkspace.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Workspace.h"

namespace vesk {
namespace {

// The freedesktop workspace: handlers come from .desktop files and mimeapps.list, links go
// through xdg-open. Linux desktops have no cooperative activation and give no program a way to
// raise another program's windows (Wayland forbids it), so yielding does nothing and activate()
// answers false; a started application gets the focus from the desktop's startup rules.
class DesktopWorkspace final : public AgentWorkspace, public std::enable_shared_from_this<DesktopWorkspace> {
 public:
  explicit DesktopWorkspace(std::shared_ptr<Workspace> workspace) : workspace_(std::move(workspace)) {}

  std::optional<DesktopEntry> applicationForURL(const Url& url) const override {
    return workspace_->applicationFor(qUrl(url));
  }

  void yieldActivation(const DesktopEntry&) override {}

  void openApplication(const DesktopEntry& application, std::function<void(Report)> done) override {
    report(workspace_->openApplication(application), std::move(done));
  }

  void openURL(const Url& url, std::function<void(Report)> done) override {
    report(workspace_->open(qUrl(url)), std::move(done));
  }

  bool activate(const DesktopEntry&) override { return false; }

 private:
  static QUrl qUrl(const Url& url) { return QUrl::fromEncoded(QByteArray::fromStdString(url.toString()), QUrl::StrictMode); }

  // The desktop reports later, as the launcher expects of a workspace, while the workspace lives.
  void report(const Workspace::Result& result, std::function<void(Report)> done) {
    Report report{std::nullopt, result.ok};
    if (!result.ok) report.error = result.message.toStdString();
    MainThread::post(weak_from_this(), [done = std::move(done), report](DesktopWorkspace&) { done(report); });
  }

  std::shared_ptr<Workspace> workspace_;
};

}  // namespace

std::shared_ptr<AgentWorkspace> AgentWorkspace::desktop(std::shared_ptr<Workspace> workspace) {
  return std::make_shared<DesktopWorkspace>(std::move(workspace));
}

}  // namespace vesk
