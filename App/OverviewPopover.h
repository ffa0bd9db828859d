#pragma once
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/OverviewModel.h"
#include "App/ProviderSetupLinks.h"
#include "App/UpdateStatus.h"
#include "Core/Usage/ProviderSetup.h"
#include "Core/Usage/UsageSnapshot.h"
#include "PlatformUI/Scheduler.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class UpdateArea;
class WebsiteMonitor;


// The content of the main popover, one column 300 px wide: the title row with the refresh
// button, the update area, the AI usage of each provider with its setup hints, and the footer
// with the Codex hooks warning and the Settings and Quit buttons. It redraws from the
// model's signals, and its usage every 60 seconds while shown.
class OverviewPopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static constexpr std::chrono::seconds kUsageRedraw{60};

  enum class Section { title, updateRequired, updateAvailable, whatsNew, usage, waitingForData, noAgents, websites, codexHooksHint, appButtons };

  struct State {
    UpdateDecision::Kind update = UpdateDecision::Kind::upToDate;
    bool hasUsage = false;  // a snapshot with at least one provider
    bool tracksSessions = false;
    bool codexHooksNeedApproval = false;
    bool showsWebsites = false;  // signed in with at least one site
    bool whatsNew = false;       // a what's-new notice is pending
    bool noAgents = false;       // a snapshot without providers: neither agent is installed
  };
  // What the column shows, top to bottom (dividers left out).
  static std::vector<Section> sections(const State& state);

  // One provider's block of the usage section, below its ProviderUsageView.
  struct UsageBlock {
    Provider provider;
    std::optional<std::string> setupHint;  // the info line; only when the provider also has windows
    std::optional<ProviderSetup> setupLinks;
    bool operator==(const UsageBlock&) const = default;
  };
  // In the snapshot's order.
  static std::vector<UsageBlock> usageBlocks(const UsageSnapshot& snapshot);
  // How Codex is installed and signed in, for the panel shown while neither agent is.
  static std::string noCodexHint();

  struct Dependencies {
    std::function<void()> openSettings;      // none: the Settings button is disabled
    std::function<void()> quit;              // the app's quit path; required
    ProviderSetupLinks::Actions setupLinks;  // the links under a provider that needs setting up
    ClaudeLinks claudeLinks;                 // where those links point
    Scheduler* scheduler = nullptr;          // times the usage redraw, gives the time drawn for; required
  };

  OverviewPopover(OverviewModel& model, Dependencies dependencies, QWidget* parent = nullptr);
  ~OverviewPopover() override;

  // Adds the websites block, redrawn when the monitor's sites, states or account change, and
  // refreshed each time the popover opens.
  void setWebsiteMonitor(WebsiteMonitor* monitor);
  // Adds the update views: the required view, the update banner and the what's-new banner.
  void setUpdateArea(UpdateArea* area);

  // The fixed width and the height the content needs at that width (labels wrap).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* titleRow();
  void rebuild();
  void fitHeight();
  void showRefreshing();
  QWidget* usageSection(const std::optional<UsageSnapshot>& snapshot);
  QWidget* footer(bool showsHooksWarning);
  // Neither agent is installed: says so, and how to install each (Claude's install links).
  QWidget* noAgentsPanel();

  OverviewModel& model_;
  WebsiteMonitor* websites_ = nullptr;
  Dependencies deps_;
  UpdateArea* updates_ = nullptr;
  Scheduler& scheduler_;
  QToolButton* refresh_ = nullptr;
  QLabel* sparkles_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::unique_ptr<Scheduler::Timer> redraw_;
  class Spinner;
  std::unique_ptr<Spinner> spinner_;
};

}  // namespace vesk
