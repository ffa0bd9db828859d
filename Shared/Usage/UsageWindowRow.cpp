/*
 * Turns one usage window into display values, then into labels and a bar. The static `content`
 * makes every decision without a widget; the constructor builds the layout and passes the result
 * to `apply` once.
 */
#include "Shared/Usage/UsageWindowRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Shared/Usage/UsageBar.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {

UsageWindowRowContent UsageWindowRow::content(const UsageWindow& window, Dates::Date now, bool showsReset,
                                              const std::string& locale) {
  // The unclamped share picks the level and the clamped one feeds the text and the bar: 130
  // percent used gives 1.3, which is critical, but is shown as 1.0 with a full bar.
  const double fraction = window.usedPercent / 100.0;
  const double clamped = std::clamp(fraction, 0.0, 1.0);
  UsageWindowRowContent content;
  content.label = window.label(locale);
  // A reset time equal to `now` or already past is left out, as is an unknown one.
  if (showsReset && window.resetsAt && *window.resetsAt > now) {
    content.reset = LocaleFormat::relativeNarrow(*window.resetsAt, now, locale);
  }
  content.percent = MetricFormat::percent(clamped, locale);
  const MetricLevel level = fractionLevel(fraction);
  content.bold = level != MetricLevel::normal;
  content.percentTone = UsageStyle::textTone(level);
  content.accent = level != MetricLevel::normal;
  content.barFraction = clamped;
  content.accessibilityText = content.label + ", " + content.percent + (content.reset ? ", " + *content.reset : "");
  return content;
}

// The labels and the bar are children of the row, so Qt deletes them with it.
UsageWindowRow::UsageWindowRow(const UsageWindow& window, Dates::Date now, bool showsReset, const std::string& locale,
                               QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), reset_(new QLabel(this)), percent_(new QLabel(this)),
      bar_(new UsageBar(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* line = new QHBoxLayout();
  line->setSpacing(0);
  line->addWidget(label_);
  line->addSpacing(4);
  // Takes up the spare width, which keeps the reset time and the percentage at the right edge.
  line->addStretch(1);
  line->addWidget(reset_);
  line->addSpacing(4);
  line->addWidget(percent_);
  column->addLayout(line);
  column->addWidget(bar_);
  for (auto* text : {label_, reset_, percent_}) {
    text->setTextFormat(Qt::PlainText);
    text->setFont(UsageFonts::smallCaption());
  }
  apply(content(window, now, showsReset, locale));
}

void UsageWindowRow::apply(const UsageWindowRowContent& content) {
  // Read from the row, not from the labels, whose palettes `setText` overwrites with their own
  // tones.
  const QColor foreground = palette().color(QPalette::WindowText);
  UsageFonts::setText(label_, content.label, UsageStyle::color(UsageStyle::Tone::secondary, foreground));
  // A hidden label gives up its room in the layout; the empty string below is then never seen.
  reset_->setVisible(content.reset.has_value());
  UsageFonts::setText(reset_, content.reset.value_or(""), UsageStyle::color(UsageStyle::Tone::tertiary, foreground));
  // Replaces the font from the constructor, as the weight depends on the level.
  QFont font = UsageFonts::smallCaption();
  font.setWeight(content.bold ? QFont::Bold : QFont::Medium);
  percent_->setFont(font);
  UsageFonts::setText(percent_, content.percent, UsageStyle::color(content.percentTone, foreground));
  bar_->setFraction(content.barFraction);
  setAccessibleName(QString::fromStdString(content.accessibilityText));
}

}  // namespace vesk
