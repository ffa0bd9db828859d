/*
 * Builds the settings content for the tray metrics and the connection alerts. The metric list
 * keeps no state of its own: ticks and drops are written to the monitor, whose change signals
 * rebuild the rows. Each row carries its metric as an integer, which the painter, the checkbox
 * handler and the order comparison all read back. The alert rows are returned as a function that
 * fills a form's section later, with switches that read and write the watchdog directly.
 */
#include "App/System/SystemSettingsTabs.h"

#include <QAbstractItemModel>
#include <QFontDatabase>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "App/Settings/SettingsForm.h"
#include "App/Settings/SettingsNote.h"
#include "App/Settings/SettingsTexts.h"
#include "App/System/ConnectionWatchdog.h"
#include "App/System/SystemMonitor.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"

namespace vesk::SystemSettingsTabs {

namespace {
// The item data slot that holds a row's metric as an int; it moves with the row, so a row can be
// identified wherever it is dropped.
constexpr int kMetricRole = Qt::UserRole + 1;

// Draws each row as usual, with the metric's short label at the trailing edge.
class ShortLabelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class paints first so that the label lands on top of the background and selection.
  // Saving and restoring the painter keeps the smaller font and paler pen from leaking into the
  // rows drawn next with the same painter.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    const auto metric = static_cast<SystemMetric>(index.data(kMetricRole).toInt());
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(option.font.pointSizeF() * 0.85);
    painter->save();
    painter->setFont(font);
    painter->setPen(emphasized(option.palette.color(QPalette::Text), Emphasis::tertiary));
    // The right edge is pulled in by 10 pixels, so the label does not touch the border of the row.
    painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                      QString::fromUtf8(SettingsTexts::shortLabel(metric).data()));
    painter->restore();
  }
  // Rows are at least 28 pixels high: a hint of 22 becomes 28, one of 34 stays.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width(), std::max(size.height(), 28)};
  }
};

// The list's rows in their current order, as metrics.
std::vector<SystemMetric> rowOrder(const QListWidget* list) {
  std::vector<SystemMetric> order;
  for (int row = 0; row < list->count(); ++row)
    order.push_back(static_cast<SystemMetric>(list->item(row)->data(kMetricRole).toInt()));
  return order;
}


QWidget* menuBarContent(SystemMonitor& monitor) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(20, 20, 20, 20);
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("metrics"));
  list->setDragDropMode(QAbstractItemView::InternalMove);
  list->setDefaultDropAction(Qt::MoveAction);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A view does not take ownership of its delegate, so the list is made its parent to have it
  // deleted along with the list.
  list->setItemDelegate(new ShortLabelDelegate(list));
  list->setIconSize(QSize(14, 14));
  layout->addWidget(list, 1);
  layout->addWidget(new SettingsNote(QString::fromStdString(
      localized("Drag rows to change the order of the items in the panel; the checkbox shows or hides each one."))));

  // Fills the list anew from the monitor. The blocker is essential: setting the check state and
  // data of a row already in the list emits itemChanged, and the handler below would write each
  // half-built row back as the user's choice.
  auto rebuild = [list, &monitor] {
    const QSignalBlocker quiet(list);
    list->clear();
    for (SystemMetric metric : monitor.metricOrder()) {
      // Until the sampler has answered, the unavailable set is absent and each metric is shown as
      // available.
      const bool available = !monitor.unavailableMetrics() || !monitor.unavailableMetrics()->contains(metric);
      auto* item = new QListWidgetItem(QString::fromStdString(SettingsTexts::metricRow(metric, available)), list);
      item->setData(kMetricRole, static_cast<int>(metric));
      item->setIcon(symbol(QStringLiteral("line.3.horizontal")));  // the drag handle
      // Without Qt::ItemIsDropEnabled a row cannot be dropped onto another one, only between rows.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
      item->setCheckState(monitor.enabledMetrics().contains(metric) ? Qt::Checked : Qt::Unchecked);
      item->setData(Qt::AccessibleDescriptionRole, QString::fromUtf8(SettingsTexts::shortLabel(metric).data()));
    }
  };
  // itemChanged reports any data change, not just a click on the box, so the handler goes by the
  // current check state. Inserting a metric already in the set, or erasing an absent one, leaves
  // the set as it was.
  QObject::connect(list, &QListWidget::itemChanged, page, [&monitor](QListWidgetItem* item) {
    const auto metric = static_cast<SystemMetric>(item->data(kMetricRole).toInt());
    auto enabled = monitor.enabledMetrics();
    if (item->checkState() == Qt::Checked) enabled.insert(metric);
    else enabled.erase(metric);
    monitor.setEnabledMetrics(std::move(enabled));
  });
  // A drop moves the rows; the monitor takes the new order once the move is done.
  QObject::connect(list->model(), &QAbstractItemModel::rowsMoved, page, [list, &monitor] {
    monitor.setMetricOrder(rowOrder(list));
  });
  QObject::connect(&monitor, &SystemMonitor::metricOrderChanged, page, [rebuild, list, &monitor] {
    // After a drop the rows already match the monitor's order, so the rebuild is skipped and the
    // selection survives. It runs when the order was changed elsewhere or normalising altered it.
    if (rowOrder(list) != monitor.metricOrder()) rebuild();
  });
  // With page as the context object, these connections end when the page is deleted, before
  // rebuild could touch a deleted list.
  QObject::connect(&monitor, &SystemMonitor::enabledMetricsChanged, page, rebuild);
  QObject::connect(&monitor, &SystemMonitor::unavailableMetricsChanged, page, rebuild);
  rebuild();
  return page;
}
}  // namespace

// The page is built when the function is called, not here, so the monitor is captured by reference
// and must outlive the returned SettingsPage.
SettingsPage menuBar(SystemMonitor& monitor) {
  return {"Panel", QStringLiteral("menubar.rectangle"), [&monitor] { return menuBarContent(monitor); }, {}};
}

// The host name is copied into the returned function and stays as it was at this call, while the
// watchdog is held by reference and must outlive the form.
SettingsRows connectionAlerts(ConnectionWatchdog& watchdog, std::string latencyHost) {
  return [&watchdog, latencyHost = std::move(latencyHost)](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Notify when offline"), [&watchdog] { return watchdog.alertsEnabled(); },
                   [&watchdog](bool on) { watchdog.setAlertsEnabled(on); });
    // The last function makes this switch depend on the one above through alertsEnabled().
    form.addSwitch(section, localizedText("Monitor latency and notify when the connection is poor"),
                   [&watchdog] { return watchdog.latencyMonitoringEnabled(); },
                   [&watchdog](bool on) { watchdog.setLatencyMonitoringEnabled(on); },
                   [&watchdog] { return watchdog.alertsEnabled(); });
    form.addNote(section, QString::fromStdString(LocaleFormat::fill(
                              localized("Latency is checked once a minute with a tiny TCP connection to %@."), {latencyHost})));
    // Both signals refresh the form, because a change of the alerts also affects the latency
    // switch. Qt::UniqueConnection refuses a duplicate when the rows are added to the same form
    // again, so one change still causes one refresh; it works only with member function pointers,
    // not lambdas.
    for (auto signal : {&ConnectionWatchdog::alertsEnabledChanged, &ConnectionWatchdog::latencyMonitoringEnabledChanged})
      QObject::connect(&watchdog, signal, &form, &SettingsForm::refresh, Qt::UniqueConnection);
  };
}

}  // namespace vesk::SystemSettingsTabs
