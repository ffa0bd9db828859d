/*
 * Compares the widget's part of each snapshot with that of the last requested reload and asks
 * again on a difference or once 1500 seconds have passed: at 1499 it stays quiet, at 1500 it
 * reloads.
 */
#include "App/Providers/UsageWidgetReloader.h"

namespace vesk {

UsageWidgetReloader::UsageWidgetReloader(std::function<void()> reload) : reload_(std::move(reload)) {}

bool UsageWidgetReloader::isDue(const std::optional<UsageSnapshot>& lastContent, std::optional<Dates::Date> reloadedAt,
                                const UsageSnapshot& content, Dates::Date now) {
  if (!lastContent || !reloadedAt || !(*lastContent == content)) return true;
  return std::chrono::duration<double>(now - *reloadedAt).count() >= kRefreshSeconds;
}

void UsageWidgetReloader::reloadIfNeeded(const UsageSnapshot& snapshot, Dates::Date now) {
  auto content = snapshot.widgetContent();
  {
    std::lock_guard guard(lock_);
    if (!isDue(content_, reloadedAt_, content, now)) return;
    content_ = std::move(content);
    reloadedAt_ = now;
  }
  // Called after the lock is released, so a slow reload doesn't hold up other threads.
  reload_();
}

}  // namespace vesk
