/*
 * Stands in for the disk growth model with plain fields that the getters return as they are. A
 * test that assigns a field directly calls publish() afterwards, while the two switch setters
 * publish by themselves.
 */
#pragma once
#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

#include "App/DiskHistory/DiskGrowthModel.h"

namespace vesk::test {

// A disk growth model whose values the test sets; publish() tells the observers. It counts the
// load requests and records the switches' assignments.
struct FakeDiskGrowthModel final : DiskGrowthModel {
  bool enabled = true;
  bool alerts = true;
  DiskHistoryState history;
  std::optional<std::string> measuring;
  bool paused = false;
  bool saveFailed = false;
  std::optional<DiskHistoryStoreFailure> failure;
  DiskHistoryCapacityStatus capacity = DiskHistoryCapacityStatus::waiting;
  std::optional<double> attempt;
  std::vector<StorageOverviewLocation> watched;
  int loads = 0;
  // The guarded pointer turns null when its receiver is destroyed; the entry stays in the list and
  // is skipped from then on.
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;

  bool isEnabled() const override { return enabled; }
  // Publishes even when the value is unchanged.
  void setEnabled(bool on) override {
    enabled = on;
    publish();
  }
  bool alertsEnabled() const override { return alerts; }
  void setAlertsEnabled(bool on) override {
    alerts = on;
    publish();
  }
  const DiskHistoryState& state() const override { return history; }
  const std::optional<std::string>& measuringLocationID() const override { return measuring; }
  bool foldersPaused() const override { return paused; }
  bool persistenceFailed() const override { return saveFailed; }
  const std::optional<DiskHistoryStoreFailure>& loadFailure() const override { return failure; }
  DiskHistoryCapacityStatus capacityStatus() const override { return capacity; }
  const std::optional<double>& lastCapacityAttempt() const override { return attempt; }
  const std::vector<StorageOverviewLocation>& locations() const override { return watched; }
  // Calls `done` before returning and leaves the state as it is, so a test sets `history` or
  // `failure` beforehand.
  void loadIfNeeded(std::function<void()> done) override {
    ++loads;
    if (done) done();
  }
  void observe(QObject* receiver, std::function<void()> changed) override {
    observers.emplace_back(receiver, std::move(changed));
  }

  // Runs the callbacks directly, in the order they were registered. One registered with a null
  // receiver never runs.
  void publish() {
    for (auto& [receiver, changed] : observers) {
      if (receiver) changed();
    }
  }
};

}  // namespace vesk::test
