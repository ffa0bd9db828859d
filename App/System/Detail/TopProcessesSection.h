#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/System/ProcessUsage.h"
#include "Core/System/SystemMetric.h"

namespace vesk {

class ProcessFeed;
class Spinner;

// The table of a metric's heaviest processes: a header, then a spinner before the first list,
// a note when the list is empty, or one row per process in the feed's order. The table is as
// tall as its metric's longest list whatever it shows, rows beyond the list blank: the list
// changes while the popover is open, and a popover held at a bottom panel would otherwise
// move everything above the table, buttons included, under the pointer.
class ProcessTable : public QWidget {
  Q_OBJECT
 public:
  enum class Body { loading, empty, rows };
  struct RowTexts {
    QString name;
    std::vector<QString> values;  // one, or two for the paired metrics
  };

  explicit ProcessTable(QWidget* parent = nullptr);

  // Disk and network show two rate columns (read/received, written/sent).
  static bool isPaired(SystemMetric metric);
  static Body body(const std::optional<std::vector<ProcessUsage>>& processes);
  static RowTexts texts(const ProcessUsage& process, SystemMetric metric, const std::string& locale);

  void set(const std::optional<std::vector<ProcessUsage>>& processes, SystemMetric metric, const std::string& locale);
  const std::vector<RowTexts>& rows() const { return rows_; }
  Body currentBody() const { return body_; }

 private:
  void rebuild();
  // The height of `rows` rows of processes.
  static int rowsHeight(std::size_t rows);

  SystemMetric metric_ = SystemMetric::cpu;
  Body body_ = Body::loading;
  std::vector<RowTexts> rows_;
  QWidget* header_ = nullptr;
  QWidget* bodyArea_;
  Spinner* spinner_;
  QWidget* emptyNote_;
  QWidget* rowBox_;
};

// The "Top processes" section of a detail; shows the popover's process feed.
class TopProcessesSection : public QWidget {
  Q_OBJECT
 public:
  explicit TopProcessesSection(QWidget* parent = nullptr);

  void setFeed(ProcessFeed* feed, std::string locale);
  ProcessTable* table() const { return table_; }
  // The note under the disk table: a user other than root can measure only their own
  // processes (`effectiveUser` is the app's effective user id).
  static bool showsOwnProcessesNote(SystemMetric metric, std::uint32_t effectiveUser) {
    return metric == SystemMetric::disk && effectiveUser != 0;
  }

 private:
  void refresh();

  QPointer<ProcessFeed> feed_;
  std::string locale_ = "en";
  ProcessTable* table_;
  QWidget* note_;
};

// A small indeterminate progress indicator.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int side, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int angle_ = 0;
  int timer_ = 0;
  void timerEvent(QTimerEvent* event) override;
};

}  // namespace vesk
