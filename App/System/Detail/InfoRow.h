#pragma once
#include <QColor>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "App/System/Detail/KeptText.h"

namespace vesk {

// A label–value line with an optional colour swatch. Texts are shown as given: callers
// localise and format them.
class InfoRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSwatchSide = 10;
  static constexpr int kSpacing = 6;
  static constexpr int kMinimumGap = 8;

  struct Layout {
    std::optional<QRect> swatch;
    QRect label;
    QRect value;
    QString shownLabel;  // elided only when the label alone is wider than the row
    QString shownValue;  // one line, elided at its end when the space runs out
  };

  InfoRow(QString label, QString value, std::optional<QColor> swatch = std::nullopt,
          QWidget* parent = nullptr);

  // Where everything goes in a row of `size`: the swatch (if any) first, the label beside it,
  // the value at the trailing edge at least kMinimumGap away from the label.
  static Layout layout(QSize size, const QFontMetrics& metrics, const QString& label,
                       const QString& value, bool hasSwatch);

  void setValue(QString value);
  void setSwatch(std::optional<QColor> swatch);
  const QString& label() const { return label_; }
  const QString& value() const { return value_; }
  const std::optional<QColor>& swatch() const { return swatch_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString label_;
  QString value_;
  std::optional<QColor> swatch_;
  // Measuring and shaping are kept from one repaint to the next until a text, the swatch, the
  // size or the font changes.
  std::optional<Layout> placed_;
  KeptText shownLabel_;
  KeptText shownValue_;
};

// The small "UP" / "DOWN" badge of a link state, 58 × 16 points.
class StatusBadge : public QWidget {
  Q_OBJECT
 public:
  explicit StatusBadge(bool isUp, QWidget* parent = nullptr);
  static QString text(bool isUp) { return isUp ? QStringLiteral("UP") : QStringLiteral("DOWN"); }
  static QColor fill(bool isUp);

  void setUp(bool isUp);
  bool isUp() const { return isUp_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isUp_;
};

}  // namespace vesk
