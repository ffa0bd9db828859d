#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "App/UpdateStatus.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class AppController;

// The content of the main popover, one column: title row with refresh, the update area, the AI usage, and the
// footer with the Codex hooks hint and the Settings and Quit buttons.
class OverviewPopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;

  enum class Section { title, updateRequired, updateAvailable, usage, waitingForData, codexHooksHint, appButtons };

  struct State {
    UpdateState update = UpdateState::upToDate;
    bool hasUsage = false;  // a snapshot with at least one provider
    bool tracksSessions = false;
    bool codexHooksNeedApproval = false;
  };
  // What the column shows, top to bottom (dividers left out).
  static std::vector<Section> sections(const State& state);

  OverviewPopover(AppController& controller, std::function<void()> openSettings, QWidget* parent = nullptr);

 private:
  void rebuild();
  AppController& controller_;
  std::function<void()> openSettings_;
  QVBoxLayout* column_;
};

}  // namespace vesk
