#pragma once
#include <QColor>
#include <QDialog>
#include <optional>
#include <string>

#include "App/Websites/WebsiteMonitor.h"
#include "Core/SiteHistory/SiteHistorySummary.h"

class QVBoxLayout;

namespace vesk {

// The sheet with one site's history: uptime over 24 h, 7 d and 30 d, the response times of the
// last day or week, and the outages. It asks the monitor once when it opens; a failed request
// shows the empty history.
class SiteHistoryView : public QDialog {
  Q_OBJECT
 public:
  enum class Range { day, week };
  static constexpr int kWidth = 520;

  SiteHistoryView(const MonitoredSite& site, WebsiteMonitor& monitor, std::string locale, QWidget* parent = nullptr);

  // "99.95%" style, 0 to 2 fraction digits; an en dash when absent.
  static std::string uptimeText(std::optional<double> fraction, const std::string& locale);
  // Green from 0.999, orange from 0.99, red below; the secondary colour when absent.
  static QColor uptimeColor(std::optional<double> fraction, const QColor& foreground);
  // "ongoing" while it lasts; else its length, at least a minute, in up to two units.
  static std::string durationText(const SiteIncident& incident, const std::string& locale);

  const std::optional<SiteHistorySummary>& summary() const { return summary_; }
  Range range() const { return range_; }
  void setRange(Range range);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QWidget* header();
  QWidget* tiles();
  QWidget* responseTimes();
  QWidget* outages();

  MonitoredSite site_;
  WebsiteMonitor& monitor_;
  std::string locale_;
  std::optional<SiteHistorySummary> summary_;
  Range range_ = Range::day;
  bool requested_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace vesk
