/*
 * Offers the widget kinds and sizes beside a live sample of the current choice. The list and the
 * radio buttons are themselves the state: selectedKind() and selectedFamily() read them back, and
 * refresh() brings the enabled sizes and the sample in line with them after each change. The
 * sample is a real WidgetWindow placed inside a frame, fed one placeholder entry. Adding and
 * closing are only reported through the callbacks, and the chooser stays open after an add.
 */
#include "Widget/WidgetChooser.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Platform/StringTable.h"
#include "Widget/SessionsTimelineProvider.h"
#include "Widget/UsageTimelineProvider.h"
#include "Widget/WebsitesTimelineProvider.h"
#include "Widget/WidgetWindow.h"

namespace vesk {
namespace {

constexpr WidgetFamily kFamilies[] = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large};

}  // namespace

WidgetChooser::WidgetChooser(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), scheduler_(scheduler) {
  setWindowTitle(QString::fromStdString(localized("Add Widget")));
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  kinds_ = new QListWidget(this);
  for (WidgetKind kind : kAllWidgetKinds) {
    auto* item = new QListWidgetItem(QString::fromStdString(localized(displayName(kind))), kinds_);
    item->setToolTip(QString::fromStdString(localized(description(kind))));
    item->setData(Qt::UserRole, static_cast<int>(kind));
  }
  kinds_->setCurrentRow(0);
  left->addWidget(kinds_);
  auto* sizes = new QHBoxLayout();
  families_ = new QButtonGroup(this);
  for (WidgetFamily family : kFamilies) {
    auto* button = new QRadioButton(QString::fromStdString(localized(displayName(family))), this);
    // The button's id is the enum value, which lets selectedFamily() cast checkedId() straight
    // back.
    families_->addButton(button, static_cast<int>(family));
    sizes->addWidget(button);
  }
  families_->button(static_cast<int>(WidgetFamily::small))->setChecked(true);
  left->addLayout(sizes);
  auto* add = new QPushButton(QString::fromStdString(localized("Add Widget")), this);
  add->setDefault(true);
  left->addWidget(add);
  columns->addLayout(left);

  auto* right = new QVBoxLayout();
  previewFrame_ = new QWidget(this);
  const auto largest = widgetSize(WidgetFamily::large);
  // Fixed at the large size, so the chooser does not resize as smaller samples come and go.
  previewFrame_->setFixedSize(largest.width, largest.height);
  right->addWidget(previewFrame_);
  columns->addLayout(right);

  // Connected only after the initial row, size and frame are in place, so the setup above does not
  // trigger refresh() before previewFrame_ exists. The explicit call below then builds the first
  // sample.
  QObject::connect(kinds_, &QListWidget::currentRowChanged, this, [this] { refresh(); });
  QObject::connect(families_, &QButtonGroup::idClicked, this, [this] { refresh(); });
  QObject::connect(add, &QPushButton::clicked, this, [this] { addSelected(); });
  refresh();
}

WidgetKind WidgetChooser::selectedKind() const {
  const auto* item = kinds_->currentItem();
  // Without a current row this falls back to one kind, so refresh() always has something to show.
  return item ? static_cast<WidgetKind>(item->data(Qt::UserRole).toInt()) : WidgetKind::aiLimits;
}

// Relies on one button being checked: the constructor checks the small one, and the exclusive
// group keeps it that way. With none checked the id would be -1, which is no WidgetFamily.
WidgetFamily WidgetChooser::selectedFamily() const { return static_cast<WidgetFamily>(families_->checkedId()); }

void WidgetChooser::select(WidgetKind kind, WidgetFamily family) {
  // Uses the enum value as the row, so kAllWidgetKinds must list the kinds in enum order.
  kinds_->setCurrentRow(static_cast<int>(kind));
  families_->button(static_cast<int>(family))->setChecked(true);
  // Checking a button from code does not emit idClicked, so the sample has to be refreshed by
  // hand.
  refresh();
}

void WidgetChooser::addSelected() {
  if (callbacks_.add) callbacks_.add(selectedKind(), selectedFamily());
}

// The sample of the chosen widget at the chosen size; sizes it does not offer are disabled.
void WidgetChooser::refresh() {
  const WidgetKind kind = selectedKind();
  const auto supported = supportedFamilies(kind);
  for (WidgetFamily family : kFamilies) {
    const bool offered = std::find(supported.begin(), supported.end(), family) != supported.end();
    families_->button(static_cast<int>(family))->setEnabled(offered);
  }
  // Moves the selection off a size the new kind lacks, to the first one it offers; the supported
  // list must not be empty. This happens before the sample reads the family, and it does not
  // re-enter refresh(), as setChecked() emits no idClicked.
  if (std::find(supported.begin(), supported.end(), selectedFamily()) == supported.end())
    families_->button(static_cast<int>(supported.front()))->setChecked(true);

  delete preview_;
  WidgetInstance sample;
  sample.kind = kind;
  sample.family = selectedFamily();
  // Empty callbacks keep the sample's controls from reaching the host. The frame is its parent and
  // owns it until the next refresh deletes it.
  auto* window = new WidgetWindow(sample, {}, scheduler_, previewFrame_);
  const auto now = scheduler_.clock().now();
  WidgetTimeline timeline;
  switch (kind) {
    case WidgetKind::aiLimits: timeline.timeline = Timeline<UsageEntry>{{UsageTimelineProvider::placeholder(now)}, {}}; break;
    case WidgetKind::aiSessions:
      timeline.timeline = Timeline<SessionsEntry>{{SessionsTimelineProvider::placeholder(now)}, {}};
      break;
    case WidgetKind::websites:
      timeline.timeline = Timeline<WebsitesEntry>{{WebsitesTimelineProvider::placeholder(now)}, {}};
      break;
  }
  window->showEntry(timeline, 0);
  // Centres the sample: a 170 by 170 window in the 364 by 382 frame lands at (97, 106).
  window->move((previewFrame_->width() - window->width()) / 2, (previewFrame_->height() - window->height()) / 2);
  // Qt does not show a child added to an already visible parent by itself.
  window->show();
  preview_ = window;
}

void WidgetChooser::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The chooser still counts as visible while this runs, so the receiver cannot use isVisible() to
  // learn that it is closing.
  if (callbacks_.closed) callbacks_.closed();
}

}  // namespace vesk
