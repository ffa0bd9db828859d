/*
 * Lets a test drive the overview's views without real usage data: the test publishes snapshots and
 * sets flags, and the views' requests come back as counters. Assigning the public flags emits no
 * signal.
 */
#pragma once
#include <optional>
#include <utility>

#include "App/OverviewModel.h"

namespace vesk::test {

// The overview's model with its state set by the test; counts the requests the views make.
class FakeOverviewModel final : public OverviewModel {
 public:
  const std::optional<UsageSnapshot>& snapshot() const override { return snapshot_; }
  bool isRefreshing() const override { return refreshing_; }
  UpdateDecision::Kind updateState() const override { return update; }
  bool tracksSessions() const override { return tracks; }
  bool codexHooksNeedApproval() const override { return needsApproval; }
  void refresh() override {
    ++refreshes;
    // Nothing here ends the refresh: the test calls setRefreshing(false). A second refresh before
    // that still counts but emits no signal.
    setRefreshing(true);
  }
  void overviewOpened() override { ++openings; }

  void publish(std::optional<UsageSnapshot> snapshot) {
    snapshot_ = std::move(snapshot);
    emit snapshotChanged();
  }
  void setRefreshing(bool on) {
    if (on == refreshing_) return;
    refreshing_ = on;
    emit refreshingChanged();
  }

  UpdateDecision::Kind update = UpdateDecision::Kind::upToDate;
  bool tracks = false;
  bool needsApproval = false;
  int refreshes = 0;
  int openings = 0;

 private:
  std::optional<UsageSnapshot> snapshot_;
  bool refreshing_ = false;
};

}  // namespace vesk::test
