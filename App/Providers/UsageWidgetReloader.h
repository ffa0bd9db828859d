#pragma once
#include <functional>
#include <mutex>
#include <optional>

#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Dates.h"

namespace vesk {

// Asks vesk-widgets to reload the limits widget ("AILimitsWidget") only when what it shows
// changed, or when the last reload is at least 1500 s old. Callable from any thread.
class UsageWidgetReloader {
 public:
  static constexpr double kRefreshSeconds = 1500;

  // `reload` asks for the reload (the app sends the widget host's reload signal).
  explicit UsageWidgetReloader(std::function<void()> reload);

  void reloadIfNeeded(const UsageSnapshot& snapshot, Dates::Date now);

  // The rule: reload unless the content equals the last reloaded one and that reload is less
  // than 1500 s before `now`.
  static bool isDue(const std::optional<UsageSnapshot>& lastContent, std::optional<Dates::Date> reloadedAt,
                    const UsageSnapshot& content, Dates::Date now);

 private:
  std::function<void()> reload_;
  std::mutex lock_;
  std::optional<UsageSnapshot> content_;
  std::optional<Dates::Date> reloadedAt_;
};

}  // namespace vesk
