/*
 * Asks InsightEngine for the findings of one sample and shows them as rows of symbol, title and
 * wrapped detail, or as a single reassuring line when there are none. InsightsSection::set()
 * compares the new findings with the ones it holds and touches the rows only on a difference,
 * keeping row i on finding i. Which of the two blocks is visible and what the hand-off buttons
 * receive is settled on each call, changed or not. An InsightRow passes its severity on to a
 * symbol widget that is painted by hand.
 */
#include "App/System/Detail/InsightsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "App/System/Detail/DetailSection.h"
#include "Shared/Style/DetailStyle.h"
#include "App/System/Detail/HandoffButtons.h"
#include "Core/Insights/InsightEngine.h"

namespace vesk {
namespace {

constexpr int kSymbolSide = 14;

// The severity glyph, drawn so it needs no icon theme.
class SeveritySymbol : public QWidget {
 public:
  SeveritySymbol(Insight::Severity severity, QWidget* parent) : QWidget(parent), severity_(severity) {
    setFixedSize(kSymbolSide, kSymbolSide);
  }
  void setSeverity(Insight::Severity severity) {
    if (severity == severity_) return;
    severity_ = severity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the antialiased outline inside the widget: a side of 14
    // gives a box from 0.5 to 13.5, 13 wide.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    switch (severity_) {
      case Insight::Severity::info: shape.addEllipse(box); break;
      case Insight::Severity::warning:
        shape.moveTo(box.center().x(), box.top());
        shape.lineTo(box.bottomRight());
        shape.lineTo(box.bottomLeft());
        shape.closeSubpath();
        break;
      case Insight::Severity::critical: {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
          // Starting at 22.5 degrees puts flat sides at the top, bottom, left and right instead of
          // corners. With a radius of 6.5 the first corner lies about 6.0 right of and 2.5 below
          // the centre; the others follow in steps of 45 degrees.
          const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
          octagon << box.center() + QPointF(std::cos(angle), std::sin(angle)) * box.width() / 2;
        }
        shape.addPolygon(octagon);
        shape.closeSubpath();
        break;
      }
    }
    painter.fillPath(shape, InsightRow::symbolColor(severity_));
    QFont font = DetailStyle::withWeight(DetailStyle::caption(), QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The triangle is narrow at the top, so its text box starts 3 lower, which moves the centred
    // mark down by 1.5 into the wider part.
    const QRectF textBox = severity_ == Insight::Severity::warning ? box.adjusted(0, 3, 0, 0) : box;
    painter.drawText(textBox, Qt::AlignCenter, severity_ == Insight::Severity::info ? "i" : "!");
  }

 private:
  Insight::Severity severity_;
};

}  // namespace

// The parameter has been moved from once the body runs, so the texts and the severity are read
// from insight_.
InsightRow::InsightRow(Insight insight, QWidget* parent) : QWidget(parent), insight_(std::move(insight)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  symbol_ = new SeveritySymbol(insight_.severity, this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = DetailStyle::plainLabel(QString::fromStdString(insight_.title),
                                   DetailStyle::withWeight(DetailStyle::callout(), QFont::DemiBold),
                                   DetailStyle::primary(palette()), true);
  detail_ = DetailStyle::plainLabel(QString::fromStdString(insight_.detail), DetailStyle::caption(),
                                    DetailStyle::secondary(palette()), true);
  texts->addWidget(title_);
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
  setAccessibleName(QString::fromStdString(insight_.title + " " + insight_.detail));
}

void InsightRow::set(Insight insight) {
  if (insight == insight_) return;
  insight_ = std::move(insight);
  // The cast holds because the constructor, the one place that sets symbol_, stores a
  // SeveritySymbol there.
  static_cast<SeveritySymbol*>(symbol_)->setSeverity(insight_.severity);
  const QString title = QString::fromStdString(insight_.title), detail = QString::fromStdString(insight_.detail);
  if (title_->text() != title) title_->setText(title);
  if (detail_->text() != detail) detail_->setText(detail);
  setAccessibleName(title + " " + detail);
}

QColor InsightRow::symbolColor(Insight::Severity severity) {
  switch (severity) {
    case Insight::Severity::info: return SystemColors::blue();
    case Insight::Severity::warning: return SystemColors::orange();
    case Insight::Severity::critical: return SystemColors::red();
  }
  // Reached only by a value outside the three enumerators, which then gets the info colour.
  return SystemColors::blue();
}

InsightsSection::InsightsSection(SystemMetric metric, HandoffButtons::Dependencies handoff, QWidget* parent)
    : QWidget(parent), metric_(metric), rows_(new QWidget), handoff_(new HandoffButtons(metric, std::move(handoff))) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  auto* section = new DetailSection("Insights");
  auto* fine = new QWidget;
  auto* fineRow = new QHBoxLayout(fine);
  fineRow->setContentsMargins(0, 0, 0, 0);
  fineRow->setSpacing(6);
  fineRow->addWidget(DetailStyle::plainLabel(QStringLiteral("\u2713"), DetailStyle::callout(), DetailStyle::secondary(palette()), false));
  fineRow->addWidget(DetailStyle::plainLabel(DetailText::tr("Everything looks fine"), DetailStyle::callout(),
                                DetailStyle::secondary(palette()), false));
  fineRow->addStretch(1);
  allFine_ = fine;
  auto* rows = new QVBoxLayout(rows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  section->add(allFine_);
  section->add(rows_);
  section->add(handoff_);
  stack->addWidget(section);
}

// With alerts off the engine receives no state at all, which differs from a state that reports a
// problem.
std::optional<ConnectionState> InsightsSection::connection(bool alertsEnabled, const ConnectionState& state) {
  return alertsEnabled ? std::optional<ConnectionState>(state) : std::nullopt;
}

bool InsightsSection::showsAllFine() const { return insights_.empty(); }

void InsightsSection::set(const DetailInputs& inputs, const std::optional<std::vector<ProcessUsage>>& processes,
                          const std::optional<ConnectionState>& connection) {
  // A process list that has not arrived is passed on as an empty one, to the engine and the
  // hand-off buttons alike.
  const std::vector<ProcessUsage> known = processes.value_or(std::vector<ProcessUsage>{});
  auto next = InsightEngine::insights(metric_, inputs.reading, inputs.historyOf(metric_), known, connection,
                                      inputs.locale);
  if (next != insights_) {
    insights_ = std::move(next);
    // The rows are kept and given their new texts, as the findings' figures change with every
    // sample; new widgets would lay out and paint the whole detail again each time.
    const auto rows = rows_->findChildren<InsightRow*>(Qt::FindDirectChildrenOnly);
    // Deletes the surplus at the end: with 5 rows and 3 findings, rows 3 and 4 go. The list keeps
    // their dangling pointers, but the next loop indexes it only below the number of findings.
    // Rows are also added only at the end, so child order and layout order stay the same.
    for (qsizetype i = static_cast<qsizetype>(insights_.size()); i < rows.size(); ++i) delete rows[i];
    for (std::size_t i = 0; i < insights_.size(); ++i) {
      if (static_cast<qsizetype>(i) < rows.size()) {
        rows[static_cast<qsizetype>(i)]->set(insights_[i]);
        continue;
      }
      auto* row = new InsightRow(insights_[i], rows_);
      rows_->layout()->addWidget(row);
      // A child created while its parent is on screen starts hidden, so it is shown explicitly.
      row->show();
    }
  }
  // Outside the comparison, because a first call without findings equals the initial empty list
  // and still has to hide rows_.
  allFine_->setVisible(insights_.empty());
  rows_->setVisible(!insights_.empty());
  // Runs even when the findings are unchanged, as the inputs or the processes may differ, and
  // after insights_ holds the new findings.
  handoff_->set(inputs, insights_, known);
}

}  // namespace vesk
