/*
 * Builds the disk growth screen's widgets and keeps them in step with the model. The constructor
 * makes the lasting controls and two placeholder layouts; refresh() asks DiskGrowthScreen for the
 * content, updates the controls and replaces the bodies inside those layouts. User actions go
 * either to the model, whose change report leads back to refresh(), or to setChoices(), which
 * refreshes directly. Because refresh() also sets the controls, it must not set off the handlers
 * that write to the model.
 */
#include "App/DiskHistory/DiskGrowthView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/DiskHistory/DiskGrowthChart.h"
#include "App/DiskHistory/DiskGrowthModel.h"
#include "App/System/Detail/InfoRow.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Style/DetailStyle.h"
#include "Shared/Style/SystemColors.h"

namespace vesk {
namespace {

using DiskGrowthScreen::Piece;
using DiskGrowthScreen::Style;
using DiskGrowthScreen::Tone;

QString qt(const std::string& value) { return QString::fromStdString(value); }

QLabel* plain(const std::string& value, Style style, Tone tone, const QPalette& palette, bool wraps = true) {
  return DetailStyle::plainLabel(qt(value), DiskGrowthView::font(style), DiskGrowthView::color(tone, palette), wraps);
}

// With a null owner the layout belongs to nobody until addLayout() hands it to a parent layout, as
// is done for pieces_ and rows_.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A folder row's card: a rounded rectangle in the quaternary style at 30 % opacity.
class RowCard : public QWidget {
 public:
  static constexpr int kPadding = 10;
  static constexpr double kRadius = 8;
  static constexpr double kOpacity = 0.3;
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = DetailStyle::quaternary(palette());
    // Multiplying keeps the transparency the palette colour already has: an alpha of 0.5 would
    // become 0.5 * 0.3 = 0.15.
    fill.setAlphaF(fill.alphaF() * kOpacity);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(card, fill);
  }
};

}  // namespace

// The controls are created in their order from top to bottom. Observing the model and the first
// refresh come last, since refresh() uses every control and layout made before them.
DiskGrowthView::DiskGrowthView(DiskGrowthModel& model, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), model_(model), deps_(std::move(dependencies)) {
  auto* layout = column(this, 16);
  const QPalette& colours = palette();
  layout->addWidget(plain(localized("Where is disk space going?"), Style::headline, Tone::primary, colours));

  tracking_ = new QCheckBox(localizedText("Track disk growth on this computer"));
  tracking_->setObjectName(QStringLiteral("tracking"));
  // The toggled signal also fires when code changes the box, so refresh() has to block it while
  // copying the model's value.
  connect(tracking_, &QCheckBox::toggled, this, [this](bool on) { model_.setEnabled(on); });
  layout->addWidget(tracking_);
  layout->addWidget(plain(localized("History stays on this computer for 35 days. Folder measurements run in short, "
                                    "low-priority steps and wait during high load, power saving or sleep. File "
                                    "contents are never read or downloaded."),
                          Style::callout, Tone::secondary, colours));

  auto* periods = new QWidget;
  periods->setObjectName(QStringLiteral("period"));
  periods->setAccessibleName(localizedText("History period"));
  periods->setMaximumWidth(260);
  auto* segments = new QHBoxLayout(periods);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  // The group is exclusive by default, and each button's ID is its number of days, so the ID can
  // be stored as the choice and used to find the button again.
  period_ = new QButtonGroup(this);
  for (const int days : DiskGrowthScreen::kPeriods) {
    // Any period other than 7 is labelled "30 days", so a new entry in kPeriods needs its own text
    // here.
    auto* segment = new QPushButton(days == 7 ? localizedText("7 days") : localizedText("30 days"));
    segment->setCheckable(true);
    segment->setChecked(days == choices_.days);
    period_->addButton(segment, days);
    segments->addWidget(segment);
  }
  // idClicked comes from clicks only; checking a segment in refresh() does not lead back here.
  connect(period_, &QButtonGroup::idClicked, this, [this](int days) {
    DiskGrowthScreen::Choices next = choices_;
    next.days = days;
    setChoices(next);
  });
  layout->addWidget(periods, 0, Qt::AlignLeft);

  // An empty place between the period picker and the sort controls, into which each refresh puts a
  // new body.
  pieces_ = column(nullptr, 16);
  layout->addLayout(pieces_);

  sortControls_ = new QWidget;
  auto* sorting = new QHBoxLayout(sortControls_);
  sorting->setContentsMargins(0, 0, 0, 0);
  sortField_ = new QComboBox;
  sortField_->setObjectName(QStringLiteral("sortField"));
  sortField_->setMaximumWidth(220);
  // Items are added in array order and read back by index, while refresh() selects by the
  // enumeration's numeric value. The array and the enumeration must therefore keep the same order;
  // this applies to the directions below as well.
  for (const auto field : DiskGrowthScreen::kSortFields) sortField_->addItem(qt(DiskGrowthScreen::title(field)));
  sortDirection_ = new QComboBox;
  sortDirection_->setObjectName(QStringLiteral("sortDirection"));
  sortDirection_->setMaximumWidth(160);
  for (const auto direction : kCleanupSortDirections) sortDirection_->addItem(qt(title(direction)));
  sorting->addWidget(new QLabel(localizedText("Sort by")), 0, Qt::AlignVCenter);
  sorting->addWidget(sortField_, 0, Qt::AlignVCenter);
  sorting->addSpacing(12);
  sorting->addWidget(new QLabel(localizedText("Order")), 0, Qt::AlignVCenter);
  sorting->addWidget(sortDirection_, 0, Qt::AlignVCenter);
  sorting->addStretch(1);
  // activated is sent for a user's pick and not for setCurrentIndex(), so refresh() can set the
  // index without a signal blocker.
  connect(sortField_, &QComboBox::activated, this, [this](int index) {
    DiskGrowthScreen::Choices next = choices_;
    next.sortField = DiskGrowthScreen::kSortFields.at(static_cast<std::size_t>(index));
    setChoices(next);
  });
  connect(sortDirection_, &QComboBox::activated, this, [this](int index) {
    DiskGrowthScreen::Choices next = choices_;
    next.direction = kCleanupSortDirections.at(static_cast<std::size_t>(index));
    setChoices(next);
  });
  layout->addWidget(sortControls_);

  rows_ = column(nullptr, 8);
  layout->addLayout(rows_);

  alerts_ = new QCheckBox(localizedText("Notify about rapid disk space loss"));
  alerts_->setObjectName(QStringLiteral("alerts"));
  connect(alerts_, &QCheckBox::toggled, this, [this](bool on) { model_.setAlertsEnabled(on); });
  layout->addWidget(alerts_);
  layout->addWidget(plain(DiskGrowthScreen::alertRule(deps_.locale), Style::caption, Tone::secondary, colours));
  layout->addStretch(1);

  // Passing this view as the receiver ends the callbacks with its life, which the captured pointer
  // relies on.
  model_.observe(this, [this] { refresh(); });
  refresh();
}

// Body is the default application font; the break also gives the function a result after the
// switch.
QFont DiskGrowthView::font(Style style) {
  switch (style) {
    case Style::headline: return DetailStyle::headline();
    case Style::callout: return DetailStyle::callout();
    case Style::caption: return DetailStyle::caption();
    case Style::body: break;
  }
  return QFont();
}

QColor DiskGrowthView::color(Tone tone, const QPalette& palette) {
  switch (tone) {
    case Tone::secondary: return DetailStyle::secondary(palette);
    case Tone::warning: return SystemColors::orange();
    case Tone::primary: break;
  }
  return DetailStyle::primary(palette);
}

// The choices are held only here, so every change to them has to pass through this method for the
// texts, chart and row order to follow.
void DiskGrowthView::setChoices(const DiskGrowthScreen::Choices& choices) {
  choices_ = choices;
  refresh();
}

// Loading is requested on each show rather than at construction, so a view that is never shown
// does not ask for the archive. The result arrives through the observer.
void DiskGrowthView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.loadIfNeeded();
}

void DiskGrowthView::refresh() {
  // One snapshot, taken with a single reading of the clock, feeds all the updates below, so the
  // pieces and rows agree with each other.
  const DiskGrowthScreen::Screen screen = DiskGrowthScreen::screen(model_, choices_, deps_.now(), deps_.locale);
  {
    // Without the blocker, setChecked() would emit toggled and write the model's own value back to
    // it, which could report a change and start another refresh. The alert switch needs the same
    // care.
    const QSignalBlocker quiet(tracking_);
    tracking_->setChecked(model_.isEnabled());
  }
  {
    const QSignalBlocker quiet(alerts_);
    alerts_->setChecked(model_.alertsEnabled());
  }
  alerts_->setEnabled(screen.alertsSwitchEnabled);
  // button() returns null for a number of days that has no segment, in which case the selection
  // stays as it was.
  if (QAbstractButton* segment = period_->button(choices_.days)) segment->setChecked(true);
  sortField_->setCurrentIndex(static_cast<int>(choices_.sortField));
  sortDirection_->setCurrentIndex(static_cast<int>(choices_.direction));
  sortControls_->setVisible(screen.sortControls);

  // The old body is handed over before the member is overwritten, as the view would otherwise lose
  // its pointer to it. Widgets inside the body last only until the next refresh, so no state may
  // be kept in them.
  WidgetSwap::retire(*pieces_, piecesBody_);
  piecesBody_ = new QWidget;
  piecesBody_->setObjectName(QStringLiteral("pieces"));
  auto* pieces = column(piecesBody_, 16);
  for (const Piece& piece : screen.pieces) pieces->addWidget(pieceWidget(piece, screen));
  // An empty body is hidden so that the outer layout does not reserve its spacing.
  piecesBody_->setVisible(!screen.pieces.empty());
  pieces_->addWidget(piecesBody_);

  WidgetSwap::retire(*rows_, rowsBody_);
  rowsBody_ = new QWidget;
  rowsBody_->setObjectName(QStringLiteral("rows"));
  auto* rows = column(rowsBody_, 8);
  for (const auto& row : screen.folders) rows->addWidget(folderRow(row));
  // The activity line follows the rows and can stand alone: before the first volume reading there
  // are no rows, yet a measurement may be running.
  if (screen.activity) {
    rows->addWidget(labelled(screen.activity->text, screen.activity->symbol, font(screen.activity->style),
                             color(screen.activity->tone, palette())));
  }
  rowsBody_->setVisible(!screen.folders.empty() || screen.activity);
  rows_->addWidget(rowsBody_);
}

// Returns a widget without a parent; the caller must add it to a layout, which then gives it one.
QWidget* DiskGrowthView::labelled(const std::string& words, const std::string& symbol, QFont font, const QColor& colour) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The device pixel ratio is passed along so that the 16-point icon can be drawn for the screen's
  // density. If no pixmap comes back, the text stands alone without an empty gap.
  const QPixmap icon = Symbols::tinted(qt(symbol), QSize(16, 16), devicePixelRatioF(), colour);
  if (!icon.isNull()) {
    auto* mark = new QLabel;
    mark->setPixmap(icon);
    layout->addWidget(mark, 0, Qt::AlignTop);
  }
  layout->addWidget(DetailStyle::plainLabel(qt(words), font, colour, true), 1);
  return line;
}

// Makes the widget for one piece, to be added to the pieces body by refresh(). Text pieces leave
// the switch and become the plain label at the end.
QWidget* DiskGrowthView::pieceWidget(const Piece& piece, const DiskGrowthScreen::Screen& screen) {
  switch (piece.kind) {
    case Piece::Kind::label:
      return labelled(piece.text, piece.symbol, font(piece.style), color(piece.tone, palette()));
    case Piece::Kind::retry: {
      auto* holder = new QWidget;
      auto* layout = new QHBoxLayout(holder);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* retry = new QPushButton(qt(piece.text));
      retry->setObjectName(QStringLiteral("retry"));
      // The request outlives the screen: its answer reaches the monitor either way.
      connect(retry, &QPushButton::clicked, this, [this] { model_.loadIfNeeded(); });
      layout->addWidget(retry);
      layout->addStretch(1);
      return holder;
    }
    case Piece::Kind::infoRow: {
      auto* row = new InfoRow(qt(piece.text), qt(piece.value));
      row->setFont(font(piece.style));
      return row;
    }
    case Piece::Kind::chart:
      // The chart takes the points by value, which matters because the Screen is a local of
      // refresh() and is gone while the chart is still painting.
      return new DiskGrowthChart(screen.chart, screen.chartStart, screen.chartEnd, deps_.locale);
    case Piece::Kind::text: break;
  }
  return plain(piece.text, piece.style, piece.tone, palette());
}

// The left column takes the spare width through its stretch factor, which pushes the values and
// the button to the trailing edge.
QWidget* DiskGrowthView::folderRow(const DiskGrowthScreen::FolderRow& row) {
  auto* card = new RowCard;
  // The location's ID names the card, so a particular row can be found among the others.
  card->setObjectName(qt(row.id));
  auto* layout = new QHBoxLayout(card);
  layout->setContentsMargins(RowCard::kPadding, RowCard::kPadding, RowCard::kPadding, RowCard::kPadding);
  layout->setSpacing(8);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  left->addWidget(DetailStyle::plainLabel(qt(row.title), DetailStyle::withWeight(QFont(), QFont::Medium)));
  for (const auto& line : row.details) left->addWidget(plain(line.text, line.style, line.tone, palette(), false));
  left->addStretch(1);
  layout->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  for (const auto& line : row.values) {
    // Digits of equal width keep the right-aligned figures lined up.
    QLabel* value = DetailStyle::plainLabel(qt(line.text), DetailStyle::monospacedDigits(font(line.style)),
                                            color(line.tone, palette()));
    value->setAlignment(Qt::AlignRight);
    right->addWidget(value, 0, Qt::AlignRight);
  }
  right->addStretch(1);
  layout->addLayout(right);
  auto* open = new QToolButton;
  open->setObjectName(QStringLiteral("open"));
  open->setIcon(symbol(QStringLiteral("folder")));
  open->setToolTip(localizedText("Show in file manager"));
  open->setAccessibleName(open->toolTip());
  open->setAutoRaise(true);
  open->setEnabled(row.canOpen);
  // The URL is copied into the handler because the row belongs to the snapshot in refresh(), which
  // no longer exists when the button is clicked.
  connect(open, &QToolButton::clicked, this, [this, url = row.url] {
    // Opening is an optional dependency; calling an empty std::function would throw.
    if (!url.empty() && deps_.openFolder) deps_.openFolder(url);
  });
  layout->addWidget(open, 0, Qt::AlignTop);
  return card;
}

}  // namespace vesk
