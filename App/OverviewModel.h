#pragma once
#include <QObject>

#include <optional>

#include "App/UpdateStatus.h"
#include "Core/Usage/UsageSnapshot.h"

namespace vesk {

// What the main tray item and the overview popover show, and the two requests they make.
// Views hold this, never the controller behind it. Main thread only.
class OverviewModel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual const std::optional<UsageSnapshot>& snapshot() const = 0;
  virtual bool isRefreshing() const = 0;
  virtual UpdateDecision::Kind updateState() const = 0;
  virtual bool tracksSessions() const = 0;
  virtual bool codexHooksNeedApproval() const = 0;

  // The user asked for fresh usage data.
  virtual void refresh() = 0;
  // The overview came on screen: old data and Codex's trust are checked again.
  virtual void overviewOpened() = 0;

 signals:
  void snapshotChanged();
  void refreshingChanged();
  void agentStateChanged();  // tracking and the Codex approval
  void updateStateChanged();
};

}  // namespace vesk
