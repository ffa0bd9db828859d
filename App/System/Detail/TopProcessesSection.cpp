/*
 * Draws a metric's heaviest processes as a table that follows a feed. The section listens to the
 * feed and on each change passes its list and metric to ProcessTable::set, which turns the
 * processes into texts, swaps the header if the metric changed and then calls rebuild. Rebuild
 * picks spinner, note or rows from the table's stored state, so that state must be set before the
 * call. Row widgets are reused between lists and paint themselves from their texts. The spinner
 * runs its own timer while it is shown.
 */
#include "App/System/Detail/TopProcessesSection.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "App/System/Detail/DetailInputs.h"
#include "App/System/Detail/DetailSection.h"
#include "App/System/Detail/KeptText.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/ProcessFeed.h"
#include "App/System/TopProcessesSampler.h"
#include "Core/System/MetricFormat.h"
#include "Platform/UserID.h"

namespace vesk {
namespace {

// Shared by the rows and the header, so that the header's colour squares stand above the rate
// columns.
constexpr int kValueColumn = 64;
constexpr int kIconSide = 14;
constexpr int kRowSpacing = 5;

QFont rowFont() { return DetailStyle::monospacedDigits(DetailStyle::callout()); }
// Both a row's fixed height and the height reserved in rowsHeight come from here; if they
// differed, a full list would not fit the reserved room.
int rowHeight() { return std::max(QFontMetrics(rowFont()).height(), kIconSide); }

// Converts a byte count held as a double. The range is checked first because casting a negative or
// too large double to an unsigned integer is undefined: below zero gives 0, and 2^64 or more gives
// the largest uint64_t.
QString memoryText(double value, const std::string& locale) {
  if (std::isnan(value)) return DetailText::absent();
  uint64_t count = 0;
  if (value >= 18446744073709551616.0) count = std::numeric_limits<uint64_t>::max();
  else if (value > 0) count = static_cast<uint64_t>(value);
  return DetailText::bytes(count, locale);
}

// One process: icon, name cut at its end, and its values at the trailing edge.
class ProcessRow : public QWidget {
 public:
  ProcessRow(ProcessTable::RowTexts texts, QWidget* parent) : QWidget(parent), texts_(std::move(texts)) {
    setFont(rowFont());
    setFixedHeight(rowHeight());
    setAccessibleName(texts_.name);
  }

  void setTexts(ProcessTable::RowTexts texts) {
    if (texts.name == texts_.name && texts.values == texts_.values) return;
    // A null elided name makes the next paint cut the new name, even when the width is unchanged.
    if (texts.name != texts_.name) elidedName_ = QString();
    texts_ = std::move(texts);
    setAccessibleName(texts_.name);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int h = height();
    // Looked up at the first paint and then shared by all rows; a theme without this icon gets the
    // drawn prompt instead.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("utilities-terminal"));
    if (!icon.isNull()) {
      icon.paint(&painter, QRect(0, (h - kIconSide) / 2, kIconSide, kIconSide));
    } else {
      painter.setPen(DetailStyle::secondary(palette()));
      painter.drawText(QRect(0, 0, kIconSide, h), Qt::AlignCenter, QStringLiteral(">_"));
    }
    const int valuesWidth = kValueColumn * static_cast<int>(texts_.values.size() == 2 ? 2 : 1);
    int x = width();
    painter.setPen(DetailStyle::primary(palette()));
    QFontMetrics metrics(font());
    if (texts_.values.size() == 2) {
      // Goes from right to left: the second value ends at the widget's edge, the first one column
      // before it, and x stops at the left edge of both, where the name's room ends.
      for (int i = 1; i >= 0; --i) {
        x -= kValueColumn;
        shown_[static_cast<size_t>(i)].draw(painter, QRect(x, 0, kValueColumn, h), Qt::AlignRight | Qt::AlignVCenter,
                                            texts_.values[static_cast<size_t>(i)]);
      }
    } else if (!texts_.values.empty()) {
      // A single value takes the width of its text, up to 128 pixels (twice the 64 of one column),
      // which leaves the rest to the name.
      const int w = std::min(metrics.horizontalAdvance(texts_.values[0]), valuesWidth * 2);
      x -= w;
      shown_[0].draw(painter, QRect(x, 0, w, h), Qt::AlignRight | Qt::AlignVCenter, texts_.values[0]);
    }
    const int nameLeft = kIconSide + 6;
    // In a row 300 wide with two values, x is 172 and the name gets 172 - 6 - 20 = 146 pixels. A
    // very narrow row gives 0, not a negative width.
    const int nameWidth = std::max(0, x - 6 - nameLeft);
    // The name is cut again only when its room or its text changed, since measuring text on each
    // paint is costly; the initial width of -1 matches no real width.
    if (nameWidth != elidedWidth_ || elidedName_.isNull()) {
      elidedName_ = metrics.elidedText(texts_.name, Qt::ElideRight, nameWidth);
      elidedWidth_ = nameWidth;
    }
    shownName_.draw(painter, QRect(nameLeft, 0, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter, elidedName_);
  }

 private:
  ProcessTable::RowTexts texts_;
  // Shaped once per text: a process keeps its row, and its name, across the feed's lists.
  KeptText shown_[2];
  KeptText shownName_;
  QString elidedName_;
  int elidedWidth_ = -1;
};

// "Process" and either "Usage" or the two colour squares above the rate columns.
class HeaderRow : public QWidget {
 public:
  HeaderRow(bool paired, QWidget* parent) : QWidget(parent), paired_(paired) {
    setFont(DetailStyle::caption());
    setFixedHeight(QFontMetrics(font()).height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(DetailStyle::secondary(palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, DetailText::tr("Process"));
    if (!paired_) {
      painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, DetailText::tr("Usage"));
      return;
    }
    const QColor colors[] = {DetailPalette::download(), DetailPalette::upload()};
    for (int i = 0; i < 2; ++i) {
      // The right edge of column i: width - 64 for the download square and the full width for the
      // upload square, as in ProcessRow.
      const double right = width() - (1 - i) * kValueColumn;
      QPainterPath square;
      square.addRoundedRect(QRectF(right - 10, (height() - 10) / 2.0, 10, 10), 2.5, 2.5);
      painter.fillPath(square, colors[i]);
    }
  }

 private:
  bool paired_;
};

}  // namespace

ProcessTable::ProcessTable(QWidget* parent) : QWidget(parent), bodyArea_(new QWidget(this)), spinner_(new Spinner(16)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kRowSpacing);
  header_ = new HeaderRow(false, this);
  stack->addWidget(header_);
  stack->addWidget(bodyArea_);
  // One of spinner, note and rows shows, at the top of the body's room.
  auto* body = new QVBoxLayout(bodyArea_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(spinner_, 0, Qt::AlignHCenter);
  emptyNote_ = DetailStyle::plainLabel(DetailText::tr("Nothing notable right now"), DetailStyle::caption(), DetailStyle::tertiary(palette()), true);
  body->addWidget(emptyNote_);
  rowBox_ = new QWidget(bodyArea_);
  auto* rows = new QVBoxLayout(rowBox_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(kRowSpacing);
  body->addWidget(rowBox_);
  body->addStretch(1);
  // With the initial state this shows the spinner and already reserves the height for the
  // processor's list.
  rebuild();
}

int ProcessTable::rowsHeight(std::size_t rows) {
  const int count = static_cast<int>(rows);
  // Spacing lies between rows, so there is one gap fewer than rows: 5 rows of 18 pixels take 5 *
  // 18 + 4 * 5 = 110. Zero rows are handled apart, as the formula would give -5.
  return count == 0 ? 0 : count * rowHeight() + (count - 1) * kRowSpacing;
}

bool ProcessTable::isPaired(SystemMetric metric) {
  return metric == SystemMetric::disk || metric == SystemMetric::network;
}

// No list means that none has arrived yet, while an empty list is a result in itself.
ProcessTable::Body ProcessTable::body(const std::optional<std::vector<ProcessUsage>>& processes) {
  if (!processes) return Body::loading;
  return processes->empty() ? Body::empty : Body::rows;
}

ProcessTable::RowTexts ProcessTable::texts(const ProcessUsage& process, SystemMetric metric, const std::string& locale) {
  RowTexts texts{QString::fromStdString(process.name), {}};
  if (isPaired(metric)) {
    texts.values.push_back(QString::fromStdString(MetricFormat::compactRate(process.value)));
    // A missing second rate counts as 0, so a paired metric always gives the two values that the
    // row's column layout tests for.
    texts.values.push_back(QString::fromStdString(MetricFormat::compactRate(process.secondary.value_or(0))));
  } else if (metric == SystemMetric::memory) {
    texts.values.push_back(memoryText(process.value, locale));
  } else {
    const QString number = DetailText::decimal(process.value, 1, locale);
    // The placeholder for an absent number stands alone, without a percent sign.
    texts.values.push_back(number == DetailText::absent() ? number : number + QStringLiteral("%"));
  }
  return texts;
}

void ProcessTable::set(const std::optional<std::vector<ProcessUsage>>& processes, SystemMetric metric,
                       const std::string& locale) {
  std::vector<RowTexts> rows;
  if (processes) {
    for (const auto& process : *processes) rows.push_back(texts(process, metric, locale));
  }
  // Compared before metric_ is overwritten. The header is replaced on any change of metric, even
  // between two that both show "Usage".
  const bool headerChanged = metric != metric_;
  metric_ = metric;
  body_ = body(processes);
  rows_ = std::move(rows);
  if (headerChanged) {
    auto* header = new HeaderRow(isPaired(metric_), this);
    delete layout()->replaceWidget(header_, header);  // the old header's layout item is ours to delete
    delete header_;
    header_ = header;
  }
  rebuild();
}

void ProcessTable::rebuild() {
  spinner_->setVisible(body_ == Body::loading);
  emptyNote_->setVisible(body_ == Body::empty);
  // The rows are kept and given their new texts: replacing them would lay out and repaint the
  // whole popover on every list the feed sends.
  auto* list = rowBox_->layout();
  // Surplus rows go from the end, so row i keeps its widget. takeAt hands over the layout item but
  // does not delete its widget, hence the two deletes.
  while (static_cast<size_t>(list->count()) > rows_.size()) {
    QLayoutItem* item = list->takeAt(list->count() - 1);
    delete item->widget();
    delete item;
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (i < static_cast<size_t>(list->count())) {
      // The cast holds because this layout receives nothing but ProcessRow widgets.
      static_cast<ProcessRow*>(list->itemAt(static_cast<int>(i))->widget())->setTexts(rows_[i]);
      continue;
    }
    auto* widget = new ProcessRow(rows_[i], rowBox_);
    list->addWidget(widget);
    widget->show();
  }
  rowBox_->setVisible(!rows_.empty());
  // The limit of the metric counts here, not the current number of rows; spinner and note are
  // included in case they are taller.
  bodyArea_->setMinimumHeight(std::max({rowsHeight(TopProcessesSampler::limit(metric_)), spinner_->sizeHint().height(),
                                       emptyNote_->sizeHint().height()}));
}

TopProcessesSection::TopProcessesSection(QWidget* parent) : QWidget(parent), table_(new ProcessTable) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  auto* section = new DetailSection("Top processes");
  section->add(table_);
  note_ = DetailStyle::plainLabel(DetailText::tr("Only your own processes; system services need administrator rights."),
                                  DetailStyle::caption2(), DetailStyle::tertiary(palette()), true);
  note_->hide();
  section->add(note_);
  stack->addWidget(section);
}

void TopProcessesSection::setFeed(ProcessFeed* feed, std::string locale) {
  // Without this, a feed that was replaced but still lives would go on triggering refreshes.
  if (feed_) disconnect(feed_, nullptr, this, nullptr);
  feed_ = feed;
  locale_ = std::move(locale);
  if (feed_) connect(feed_, &ProcessFeed::processesChanged, this, &TopProcessesSection::refresh);
  // Shows what the feed already holds without waiting for its next change.
  refresh();
}

void TopProcessesSection::refresh() {
  // The feed is null when none is set or, through the QPointer, once it was destroyed; the table
  // then keeps its last contents.
  if (!feed_) return;
  table_->set(feed_->processes(), feed_->metric(), locale_);
  note_->setVisible(showsOwnProcessesNote(feed_->metric(), UserID::effective()));
}

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(DetailStyle::secondary(palette()), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start turns
  // the 270 degree arc clockwise. The inset of 2 keeps the round pen inside the widget.
  painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) {
  // Zero means no timer, so a repeated show event does not start a second one.
  if (timer_ == 0) timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*) {
  if (timer_ != 0) killTimer(timer_);
  timer_ = 0;
}

void Spinner::timerEvent(QTimerEvent*) {
  // Twelve steps of 30 degrees at 80 ms each make one turn in about a second.
  angle_ = (angle_ + 30) % 360;
  update();
}

}  // namespace vesk
