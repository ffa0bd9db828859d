#pragma once
#include <QColor>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "App/System/Detail/RingSegment.h"

namespace vesk {

// Geometry shared by the history charts: 60 sample slots, the newest at the right edge.
namespace ChartSlots {
inline constexpr int kCount = 60;
// The slot of value `index` in a list of `count` values aligned to the right.
inline int position(size_t index, size_t count) {
  return kCount - static_cast<int>(count) + static_cast<int>(index);
}
double x(const QRectF& plot, double position);
}  // namespace ChartSlots

// Padding and rounded background around a plot; subclasses draw inside plotRect(). The
// background and what a subclass draws under its plot that does not change with its values (the
// backdrop) are drawn once into a picture that each repaint copies, until the size, the palette
// or the backdrop changes: the open detail repaints its charts at every sample.
class ChartPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 4;
  explicit ChartPanel(QWidget* parent = nullptr);
  QRectF plotRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  virtual void drawPlot(QPainter& painter, const QRectF& plot) = 0;
  virtual void drawBackdrop(QPainter& painter, const QRectF& plot);
  // The backdrop is drawn again at the next repaint.
  void backdropChanged() { backdrop_ = QPixmap(); }

 private:
  QPixmap backdrop_;
};

// A filled area of one metric's recent values.
class UsageAreaChart : public ChartPanel {
  Q_OBJECT
 public:
  using Domain = std::pair<double, double>;
  UsageAreaChart(QColor color, std::optional<Domain> domain, int height, QWidget* parent = nullptr);

  // The closed outline of the area from the zero line up to the values; empty with fewer than
  // two values. Values outside the domain are drawn at its edge, ones that are not numbers at 0.
  static QPolygonF area(const std::vector<double>& values, const std::optional<Domain>& domain,
                        const QRectF& plot);

  void setValues(std::vector<double> values);
  const std::vector<double>& values() const { return values_; }

 protected:
  void drawPlot(QPainter& painter, const QRectF& plot) override;

 private:
  QColor color_;
  std::optional<Domain> domain_;
  std::vector<double> values_;
};

// Two rate series on both sides of a zero line: `up` above, `down` below, one shared scale.
class MirroredRateChart : public ChartPanel {
  Q_OBJECT
 public:
  MirroredRateChart(bool showsScale, int height, QWidget* parent = nullptr);

  // The largest value of both lists, at least 1; values that are not finite are ignored.
  static double peak(const std::vector<double>& down, const std::vector<double>& up);
  // The text of the two scale labels, or none when the scale is hidden.
  static std::optional<QString> scaleLabel(bool showsScale, double peak);
  // The outline of one series: upwards from the middle for `up`, downwards otherwise.
  static QPolygonF area(const std::vector<double>& values, double peak, bool upwards, const QRectF& plot);

  void setSeries(std::vector<double> down, std::vector<double> up);
  const std::vector<double>& down() const { return down_; }
  const std::vector<double>& up() const { return up_; }

 protected:
  void drawPlot(QPainter& painter, const QRectF& plot) override;

 private:
  bool showsScale_;
  std::vector<double> down_;
  std::vector<double> up_;
};

// One level bar per logical processor.
class CoreBars : public ChartPanel {
  Q_OBJECT
 public:
  static constexpr double kBarHeight = 44;
  explicit CoreBars(QWidget* parent = nullptr);

  // 2-point stub for idle (or not-a-number) values, full height above 1.
  static double levelHeight(double value);
  // The colour of bar `index`: its own, or system blue when the list is shorter.
  static QColor color(const std::vector<QColor>& colors, size_t index);

  void set(std::vector<double> values, std::vector<QColor> colors);
  const std::vector<double>& values() const { return values_; }
  const std::vector<QColor>& colors() const { return colors_; }

 protected:
  void drawPlot(QPainter& painter, const QRectF& plot) override;
  void drawBackdrop(QPainter& painter, const QRectF& plot) override;  // the bars' tracks

 private:
  std::vector<double> values_;
  std::vector<QColor> colors_;
};

// A thin capsule split into coloured shares, laid from the leading edge.
class StackedBar : public QWidget {
  Q_OBJECT
 public:
  struct Span {
    double x = 0;
    double width = 0;
    QColor color;
  };
  explicit StackedBar(QWidget* parent = nullptr);

  // Each segment W × its clamped fraction wide, one after the other; what would reach past
  // the trailing edge is cut off there.
  static std::vector<Span> spans(const std::vector<RingSegment>& segments, double width);

  void setSegments(std::vector<RingSegment> segments);
  const std::vector<RingSegment>& segments() const { return segments_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<RingSegment> segments_;
};

}  // namespace vesk
