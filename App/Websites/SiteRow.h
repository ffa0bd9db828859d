#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "App/Websites/WebsiteMonitor.h"

class QCheckBox;

namespace vesk {

// One line of the Websites tab: the status dot (unknown while the site is switched off), name,
// address and summary, then Edit, History, the Enabled switch and Remove (no confirmation).
class SiteRow : public QWidget {
  Q_OBJECT
 public:
  SiteRow(const MonitoredSite& site, const SiteState& state, WebsiteMonitor& monitor, std::function<void()> showHistory,
          std::function<void()> edit, Dates::Date now, const std::string& locale, QWidget* parent = nullptr);

  // The dot's health: the state's while enabled, unknown while switched off.
  static SiteState::Health dotHealth(const MonitoredSite& site, const SiteState& state);

  QCheckBox* enabledSwitch() const { return enabled_; }

 private:
  QCheckBox* enabled_ = nullptr;
};

}  // namespace vesk
