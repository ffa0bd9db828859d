// Pictures of the disk growth screen in its states, for a person to look at.
#include <gtest/gtest.h>

#include <QLayout>
#include <chrono>
#include <cmath>
#include <functional>

#include "App/DiskHistory/DiskGrowthView.h"
#include "Platform/Dates.h"
#include "scripts/pictures/Pictures.h"
#include "tests/App/DiskHistory/FakeDiskGrowthModel.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// In seconds, the unit of all the dates here, which count from the start of 2001.
constexpr double kDay = 86'400;
constexpr std::uint64_t kTotal = 1'000'000'000'000ULL;

// The folders cover different cases together with history(): pictures has no measurement at all,
// and icloud has an empty path and a missing one.
std::vector<StorageOverviewLocation> folders() {
  return {{"documents", "Documents", "/home/user/Documents", std::nullopt},
          {"downloads", "Downloads", "/home/user/Downloads", std::nullopt},
          {"logs", "Logs", "/home/user/.local/state", std::nullopt},
          {"pictures", "Pictures", "/home/user/Pictures", std::nullopt},
          {"icloud", "iCloud Drive", {}, std::nullopt}};
}

// A month of readings every hour with free space falling slowly and a few gaps, and folder
// measurements a week apart.
DiskHistoryState history(double now) {
  DiskHistoryState state;
  // Counts down from 720 hours ago to 0, so the samples are appended oldest first.
  for (int hour = 30 * 24; hour >= 0; --hour) {
    // Skips remainders 171 to 199, which leaves three gaps of 29 hours each: hours 171–199,
    // 371–399 and 571–599 before now.
    if (hour % 200 > 170) continue;  // the machine was off
    // The extra 60 seconds put the newest sample a minute before now instead of exactly at it.
    const double date = now - hour * 3'600.0 - 60;
    // The trend falls from 499.2e9 bytes at hour 720 to 420e9 at hour 0, with a wave of 4e9 either
    // way that repeats about every 57 hours. It stays well below kTotal, so the cast to unsigned
    // is in range.
    const double free = 420e9 + hour * 110e6 + 4e9 * std::sin(hour / 9.0);
    state.volumeSamples.push_back({date, "6920d05002a496d0", kTotal, static_cast<std::uint64_t>(free)});
  }
  auto folder = [](std::string id, double date, double bytes, DiskHistoryMeasurementStatus status) {
    return DiskHistoryFolderSample{date, "6920d05002a496d0", std::move(id), "42", static_cast<std::uint64_t>(bytes),
                                   status, 1'000};
  };
  using S = DiskHistoryMeasurementStatus;
  // Documents grows by 0.5e9 bytes and downloads shrinks by 12.8e9. Their first measurements are 8
  // days old, so they lie before the start of a 7-day range but inside a 30-day one. Logs has a
  // single partial measurement.
  state.folderSamples = {folder("documents", now - 8 * kDay, 12.4e9, S::complete),
                         folder("downloads", now - 8 * kDay, 31.0e9, S::complete),
                         folder("documents", now - 600, 12.9e9, S::complete),
                         folder("downloads", now - 500, 18.2e9, S::complete),
                         folder("logs", now - 400, 2.1e9, S::partial),
                         folder("icloud", now - 300, 0, S::missing)};
  return state;
}

// Checks no expectations; its result is one picture for each state.
TEST(DiskGrowthPictures, TheScreenInItsStates) {
  // Comes before any view is built, since Qt widgets need an application object.
  test::qtApp();
  // Read once, so the sample dates and the view's clock agree in every state.
  const double now = Dates::secondsSince2001(std::chrono::system_clock::now());
  const struct {
    const char* name;
    std::function<void(test::FakeDiskGrowthModel&)> setUp;
    // Only the month entry overrides this default, with 30.
    int days = 7;
  } states[] = {
      {"disk-growth-collecting", [](auto&) {}},
      {"disk-growth-recording-off", [](auto& m) { m.enabled = false; }},
      {"disk-growth-save-failure",
       [now](auto& m) {
         m.saveFailed = true;
         m.history = history(now);
       }},
      {"disk-growth-unsupported-format", [](auto& m) { m.failure = DiskHistoryStoreFailure::unsupportedVersion; }},
      {"disk-growth-volume-unavailable",
       [now](auto& m) {
         m.capacity = DiskHistoryCapacityStatus::unavailable;
         m.attempt = now - 300;
       }},
      {"disk-growth-week",
       [now](auto& m) {
         m.history = history(now);
         m.measuring = "logs";
       }},
      {"disk-growth-month",
       [now](auto& m) {
         m.history = history(now);
         m.paused = true;
       },
       30},
  };
  for (const auto& state : states) {
    // A new model for each state, so nothing one setUp changes reaches the next picture.
    test::FakeDiskGrowthModel model;
    model.watched = folders();
    model.capacity = DiskHistoryCapacityStatus::ready;
    // Runs after the common values are set, so a state can replace them, as the unavailable volume
    // does with capacity.
    state.setUp(model);
    // The view's clock always returns the same now, so ages such as "300 seconds ago" do not drift
    // while the pictures are made.
    DiskGrowthView view(model, {[now] { return now; }, "en", [](const std::filesystem::path&) {}});
    DiskGrowthScreen::Choices choices;
    choices.days = state.days;
    view.setChoices(choices);
    // As tall as its wrapped texts need at this width, as the window's scroll area gives it.
    view.resize(560, view.layout()->totalHeightForWidth(560));
    view.show();
    pictures::settle(std::chrono::milliseconds(300));
    pictures::save(view.grab().toImage(), QString::fromLatin1(state.name));
  }
}

}  // namespace
}  // namespace vesk
