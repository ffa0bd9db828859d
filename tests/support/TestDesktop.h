#pragma once
// For tests of the app's views; header-only because the support library has no Qt.
#include <QStringList>

#include <memory>
#include <vector>

#include "App/Agents/AgentLauncher.h"
#include "App/System/Detail/HandoffButtons.h"
#include "PlatformUI/Workspace.h"
#include "tests/support/FakeApplicationCatalog.h"
#include "tests/support/ManualScheduler.h"

namespace vesk::test {

// A desktop whose applications the test sets, whose workspace records what it would start
// (program first) and an agent launcher over them on a manual scheduler.
struct TestDesktop {
  std::shared_ptr<FakeApplicationCatalog> catalog = std::make_shared<FakeApplicationCatalog>();
  std::shared_ptr<std::vector<QStringList>> started = std::make_shared<std::vector<QStringList>>();
  std::shared_ptr<bool> startsPrograms = std::make_shared<bool>(true);  // false: every start fails
  std::shared_ptr<Workspace> workspace = std::make_shared<Workspace>(Workspace::Dependencies{
      catalog, [started = started, starts = startsPrograms](const QString& program, const QStringList& arguments) {
        started->push_back(QStringList{program} + arguments);
        return *starts;
      }});
  ManualScheduler scheduler;
  std::shared_ptr<AgentLauncher> agents =
      std::make_shared<AgentLauncher>(AgentLauncher::Dependencies{AgentWorkspace::desktop(workspace), &scheduler});

  HandoffButtons::Dependencies handoff() const { return {agents, workspace}; }
};

}  // namespace vesk::test
