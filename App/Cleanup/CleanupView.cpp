/*
 * Turns the cleanup model's state into lists of blocks, and those into widgets. Signals from the
 * model, the measurement and the history settings, as well as a change of section, end in
 * scheduleRedraw(), which folds them into one posted redraw. redraw() then takes the blocks of the
 * chosen section from contentBlocks(), lets drawBody() reuse the rows that did not change,
 * refreshes the status bar and the footer, and ends in syncQuestion(), which opens or withdraws a
 * message box to match the model. The sections reach the model, the sort settings and the folds
 * through the shared context_.
 */
#include "App/Cleanup/CleanupView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "App/FileLists/CleanupBlockView.h"
#include "App/Cleanup/CleanupFooter.h"
#include "App/Cleanup/CleanupReview.h"
#include "App/Cleanup/CloudDriveSection.h"
#include "App/Cleanup/DiskGrowthPlaceholder.h"
#include "App/Cleanup/DiskUsageSection.h"
#include "App/DiskHistory/DiskGrowthSettings.h"
#include "App/Storage/StorageMeasurementController.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/StringTable.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/QuestionBox.h"
#include "PlatformUI/WidgetSwap.h"

namespace vesk {
namespace {

using Block = CleanupBlock;
using Font = CleanupBlock::Font;
using Tone = CleanupBlock::Tone;
using Phase = CleanupModel::Phase;

using CleanupBlockView::divider;

// Replaces the widget `current` in `layout` by a new one holding `blocks`.
QWidget* refill(QBoxLayout& layout, QWidget* current, const std::vector<Block>& blocks, const QPalette& palette,
                bool horizontal, int spacing) {
  // `current` is null on the first draw. Callers swap one box for another: the footer keeps the
  // returned pointer, and redrawStatus() finds its box again as item 0 of its layout.
  WidgetSwap::retire(layout, current);
  QWidget* box = CleanupBlockView::box(blocks, palette, horizontal ? Qt::Horizontal : Qt::Vertical, spacing);
  layout.addWidget(box);
  box->show();  // at once, not at the layout's next turn
  return box;
}

}  // namespace

// The order of the tests matters. History comes before the phase, so the disk growth screen stays
// up during an analysis, while each other section gives way to the progress row: storage while
// scanning gives progress, history while scanning gives history.
CleanupView::Content CleanupView::contentFor(CleanupSection section, Phase phase, bool hasResult, bool hasScan) {
  if (section == CleanupSection::history) return Content::history;
  if (phase == Phase::scanning) return Content::progress;
  switch (section) {
    case CleanupSection::storage:
      return Content::storage;
    case CleanupSection::caches:
      return Content::caches;
    case CleanupSection::iCloud:
      return Content::iCloud;
    default:
      // A section without a screen of its own goes on to the tests below, where a result hides the
      // scan it may stand beside.
      break;
  }
  if (hasResult) return Content::results;
  if (hasScan) return Content::preview;
  return Content::introduction;
}

// Reads the model without changing it, so syncQuestion() can call it on each redraw and compare
// the answer with the box on screen. An empty optional means that nothing waits for an answer.
std::optional<CleanupView::Alert> CleanupView::alert(const CleanupModel& model, const std::string& locale) {
  if (const auto& candidate = model.iCloudConfirmation()) {
    return Alert{true, localized("Remove this local download?"),
                 LocaleFormat::fill(localized("File: %@\n\nOnly the local download will be removed by the system. The "
                                              "file stays in the cloud drive. An internet connection is needed to "
                                              "download it again. If synchronization or file activity cannot be "
                                              "verified, the action is skipped."),
                                    {candidate->url.string()}),
                 localized("Cancel"), localized("Remove Local Download")};
  }
  if (!model.confirmation()) return std::nullopt;
  const auto& confirmation = *model.confirmation();
  // The values fill the placeholders in order, the count first and the bytes second, and both are
  // already text in the given locale. A translation has to keep both placeholders.
  return Alert{false, localized("Move selected items to Trash?"),
               LocaleFormat::fill(localized("%lld selected items \u00b7 %@\n\nOnly the selected items will be moved, "
                                            "after another safety check. You can restore them from Trash. Space is "
                                            "released only when you empty Trash yourself."),
                                  {LocaleFormat::integer(static_cast<std::int64_t>(confirmation.ids.size()), locale),
                                   MetricFormat::bytes(confirmation.bytes, locale)}),
               localized("Cancel"), localized("Move to Trash")};
}

// Drawn once by the constructor and left alone by redraw(), so nothing that changes with the model
// belongs here.
std::vector<CleanupBlock> CleanupView::header() {
  Block symbol = Block::labelBlock("sparkles.rectangle.stack", "", Font::title2, Tone::blue).named("headerSymbol");
  symbol.minimum = 30;
  return {Block::row({symbol, Block::column(
                                  {Block::textBlock(localized("Cleanup"), Font::title2).withWeight(Block::Weight::bold),
                                   Block::textBlock(localized("See what uses disk space and review data you can "
                                                              "clean up."),
                                                    Font::body, Tone::secondary),
                                   Block::textBlock(localized("Nothing is selected automatically. Review each path "
                                                              "before confirming a move to Trash."),
                                                    Font::callout, Tone::secondary)},
                                  6)
                                  .growing()},
                     14)
              .topAligned()};
}

// The button's action holds the model by reference, so the model has to outlive the widget built
// from this row. That action is also why the parameter is not const.
CleanupBlock CleanupView::progressRow(CleanupModel& model) {
  Block row = Block::row(
      {Block::spinner(), Block::textBlock(localized("Analyzing disk usage and cleanup candidates\u2026")),
       Block::spacer(), Block::button(localized("Cancel"), true, [&model] { model.cancel(); }).named("cancelAnalysis")},
      12);
  row.padding = 24;
  return row.named("analysisProgress");
}

// The model's text is shown as it stands, without a lookup in the string table. redraw() puts this
// line after the blocks of whichever section is chosen.
std::optional<CleanupBlock> CleanupView::errorLine(const CleanupModel& model) {
  if (!model.error()) return std::nullopt;
  return Block::labelBlock("exclamationmark.triangle", *model.error(), Font::body, Tone::orange).named("error");
}

CleanupView::CleanupView(Dependencies dependencies, QWidget* parent) : QWidget(parent), deps_(std::move(dependencies)) {
  // The context points at sort_ and folds_ inside this view, so what a section writes there
  // outlives the blocks and widgets that wrote it, and the next redraw reads it back.
  context_.model = deps_.model;
  context_.sort = &sort_;
  context_.locale = deps_.locale;
  context_.desktop = deps_.desktop;
  context_.folds = &folds_;
  context_.showSection = [this](CleanupSection section) { setSection(section); };
  context_.redraw = [this] { scheduleRedraw(); };
  // The settings are held weakly: if they are destroyed before the view, this answers true, the
  // same as when none were given.
  context_.historyRecording = [history = QPointer<DiskGrowthSettings>(deps_.history)] {
    return !history || history->isEnabled();
  };

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* header = new QWidget;
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(20, 20, 20, 20);
  CleanupBlockView::fill(*headerLayout, CleanupView::header(), palette());
  stack->addWidget(header);

  sections_ = new QTabBar;
  sections_->setObjectName(QStringLiteral("sections"));
  sections_->setAccessibleName(QString::fromStdString(localized("View")));
  sections_->setExpanding(false);
  sections_->setDrawBase(false);
  for (const CleanupSection section : kCleanupSections) sections_->addTab(QString::fromStdString(title(section)));
  // Connected after the tabs are added, because the first tab becomes current at once and emits
  // the signal, and setSection() uses scroll_, which is made further down.
  connect(sections_, &QTabBar::currentChanged, this,
          [this](int index) { setSection(kCleanupSections[static_cast<std::size_t>(index)]); });
  auto* sectionRow = new QHBoxLayout;
  sectionRow->setContentsMargins(20, 0, 20, 16);
  sectionRow->addWidget(sections_);
  sectionRow->addStretch(1);
  stack->addLayout(sectionRow);

  status_ = new QWidget;
  statusLayout_ = new QVBoxLayout(status_);
  statusLayout_->setContentsMargins(20, 0, 20, 12);
  stack->addWidget(status_);
  stack->addWidget(divider());

  scroll_ = CleanupBlockView::scrollArea();
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(20, 20, 20, 20);
  column_->setSpacing(18);
  // The blocks get a widget of their own inside the column. drawBody() can then empty bodyLayout_
  // without touching the disk growth screen, which historyWidget() inserts beside it.
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(18);
  column_->addWidget(body_);
  // The stretch takes up the spare height, so short content stays at the top.
  column_->addStretch(1);
  scroll_->setWidget(inner);
  stack->addWidget(scroll_, 1);
  stack->addWidget(divider());

  auto* footerBox = new QWidget;
  footerLayout_ = new QHBoxLayout(footerBox);
  footerLayout_->setContentsMargins(16, 16, 16, 16);
  stack->addWidget(footerBox);

  connect(deps_.model, &CleanupModel::changed, this, [this] { scheduleRedraw(); });
  // The measurement's progress changes only its status bar; its start and end reach the
  // sections through the model.
  connect(&deps_.model->storageMeasurement(), &StorageMeasurementController::changed, this,
          [this] { scheduleRedraw(false); });
  // The footer of the disk growth section tells whether history records.
  if (deps_.history) connect(deps_.history, &DiskGrowthSettings::changed, this, [this] { scheduleRedraw(); });
  // The first draw runs directly, so the view has its content before the constructor returns.
  redraw();
}

// A question may still be open when the view goes. The pointer is weak, so a box that is already
// destroyed is skipped.
CleanupView::~CleanupView() {
  if (question_) question_->deleteLater();
}

void CleanupView::setSection(CleanupSection section) {
  // Also ends the recursion from the tab bar. Called from a button, this method sets section_ and
  // then moves the tab; the tab's signal calls it again with the same section, and that call stops
  // here. section_ must therefore be set before setCurrentIndex().
  if (section == section_) return;
  section_ = section;
  // The enum value serves as the tab index, while the tab bar's handler looks the section up in
  // kCleanupSections. The two agree only while that array lists the sections in the order of their
  // enum values.
  const int index = static_cast<int>(section);
  if (sections_->currentIndex() != index) sections_->setCurrentIndex(index);
  // Must come before the redraw, which restores the scroll position it finds: here 0, so a new
  // section starts at its top.
  scroll_->verticalScrollBar()->setValue(0);
  scheduleRedraw();
}

void CleanupView::scheduleRedraw(bool whole) {
  // Read before the flag is set: a flag that is already up is taken to mean that a call is queued.
  // Three model changes in one turn of the event loop thus post a single redraw.
  const bool posted = redrawPending_ || statusPending_;
  (whole ? redrawPending_ : statusPending_) = true;
  if (posted) return;
  // What to draw is decided when the call runs, not when it is posted. A status request followed
  // by a whole one ends in redraw() alone, which draws the status bar too. If redrawNow() came in
  // between, both flags are down and the call does nothing.
  MainThread::post(this, [this] {
    if (redrawPending_) redraw();
    else if (statusPending_) redrawStatus();
  });
}

void CleanupView::redrawStatus() {
  statusPending_ = false;
  const auto status = DiskUsageSection::measurementStatus(deps_.model->storageMeasurement(), deps_.locale);
  // The layout holds at most one box, and none before the first draw.
  QWidget* previous = statusLayout_->count() > 0 ? statusLayout_->itemAt(0)->widget() : nullptr;
  refill(*statusLayout_, previous, status, palette(), false, 6);
  // Without a status the whole row is hidden, since its margins would otherwise leave a gap above
  // the divider.
  status_->setVisible(!status.empty());
}

void CleanupView::redrawNow() { redraw(); }

std::vector<CleanupBlock> CleanupView::contentBlocks() {
  const CleanupModel& model = *deps_.model;
  // This choice also decides how long caches_ lives, so the method is more than a query. An
  // analysis started from the cache screen turns the content into progress, and that resets the
  // screen's state as well.
  const Content content = contentFor(section_, model.phase(), model.result().has_value(), model.scan().has_value());
  // The application-cache screen starts afresh each time it comes back into view.
  if (content != Content::caches)
    caches_.reset();
  else if (!caches_)
    caches_.emplace([this] { setSection(CleanupSection::cleanup); });
  switch (content) {
    case Content::history: {
      // With a factory, the disk growth screen is a widget outside the blocks, shown by redraw(),
      // so the list stays empty here.
      const bool recording = context_.historyRecording();
      return deps_.makeHistorySection ? std::vector<Block>{} : DiskGrowthPlaceholder::blocks(recording);
    }
    case Content::progress:
      return {progressRow(*deps_.model)};
    case Content::storage:
      return DiskUsageSection::blocks(context_);
    case Content::caches:
      return caches_->blocks(context_);
    case Content::iCloud:
      return CloudDriveSection::blocks(context_);
    // contentFor() returns results or preview only when the matching optional holds a value, which
    // the dereferences here and in the next case rely on.
    case Content::results:
      return CleanupReview::results(*model.result(), context_);
    case Content::preview:
      return CleanupReview::preview(*model.scan(), context_);
    case Content::introduction:
      return CleanupReview::introduction(context_);
  }
  return {};
}

std::vector<CleanupBlock> CleanupView::footerBlocks() { return CleanupFooter::blocks(context_, section_); }

// Makes the screen on the first call and puts it above the blocks; later calls return the same
// widget. Without a factory the result is null. Should the widget be destroyed elsewhere, the weak
// pointer is null again and the next call makes a new one.
QWidget* CleanupView::historyWidget() {
  if (!history_ && deps_.makeHistorySection) {
    history_ = deps_.makeHistorySection();
    column_->insertWidget(0, history_);
  }
  return history_;
}

void CleanupView::redraw() {
  redrawPending_ = false;
  // Taken before anything is rebuilt, because shorter content in between can shrink the bar's
  // range and pull its value down.
  const int scrolled = scroll_->verticalScrollBar()->value();
  std::vector<Block> content = contentBlocks();
  if (auto error = errorLine(*deps_.model)) content.push_back(std::move(*error));
  // Only the history section calls historyWidget(), so opening the view elsewhere does not make
  // that screen. In other sections an existing one is hidden, not destroyed.
  if (QWidget* history = section_ == CleanupSection::history ? historyWidget() : history_.data()) {
    history->setVisible(section_ == CleanupSection::history);
  }
  drawBody(content);

  redrawStatus();
  footer_ = refill(*footerLayout_, footer_, footerBlocks(), palette(), true, 12);
  // The inner widget has to take its new size first: the bar clamps a value to its current range,
  // and the saved position could be cut short.
  scroll_->widget()->adjustSize();
  scroll_->verticalScrollBar()->setValue(scrolled);
  syncQuestion();
}

void CleanupView::drawBody(const std::vector<CleanupBlock>& blocks) {
  // Rows whose blocks did not change keep their widgets: ticking one of hundreds of candidates
  // redraws that one row.
  std::map<std::string, Drawn> kept;
  // `order` holds one widget per block, at the same index, while `kept` becomes the next drawn_.
  // If only the second of two named rows has a new signature, the first widget is reused, the
  // second is built anew, and the old second one is removed below.
  std::vector<QWidget*> order;
  for (const Block& block : blocks) {
    const std::string signature = block.signature();
    QWidget* widget = nullptr;
    // Reuse needs a name, an equal signature and a widget that still exists. A change in a block
    // that its signature does not cover does not cause a rebuild.
    if (const auto found = drawn_.find(block.name);
        !block.name.empty() && found != drawn_.end() && found->second.signature == signature && found->second.widget) {
      widget = found->second.widget;
      // Taken out of the map so that a second block with the same name cannot claim the same
      // widget; it gets one of its own.
      drawn_.erase(found);
    }
    if (!widget) widget = CleanupBlockView::build(block, palette());
    // Among blocks that share a name, the first is remembered and the others are built again on
    // each redraw, as are blocks without a name.
    if (!block.name.empty() && !kept.contains(block.name)) kept[block.name] = {signature, widget};
    order.push_back(widget);
  }
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) delete item;
  // Emptying the layout deleted its items but not the widgets, so reused rows go back in here, in
  // the new order.
  for (std::size_t i = 0; i < order.size(); ++i) {
    CleanupBlockView::add(*bodyLayout_, blocks[i], order[i]);
    order[i]->show();
  }
  for (const QPointer<QWidget>& old : bodyWidgets_) {
    // Old widgets that were not reused are dropped; the weak pointers skip those already
    // destroyed.
    if (old && std::find(order.begin(), order.end(), old.data()) == order.end()) {
      // A click inside it may be what asked for the redraw: it goes later.
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
  }
  bodyWidgets_.assign(order.begin(), order.end());
  drawn_ = std::move(kept);
}

// Makes the box on screen agree with the model. A box of the right kind is left alone; a withdrawn
// one is disconnected first, so that neither of the handlers below runs for it.
void CleanupView::syncQuestion() {
  const auto wanted = alert(*deps_.model, deps_.locale);
  if (question_ && (!wanted || wanted->iCloud != questionIsICloud_)) {
    // The model dropped the question (or replaced it): its box goes without answering.
    question_->disconnect(this);
    question_->hide();
    question_->deleteLater();
    // deleteLater() leaves the pointer set until the event loop runs. Clearing it lets the code
    // below open the replacement in this same call.
    question_.clear();
  }
  if (!wanted || question_) return;
  // The message may hold a path from the disk: the box never reads it as markup.
  QMessageBox* box = QuestionBox::make(this, QStringLiteral("question"), wanted->title, wanted->message,
                                       wanted->confirm, wanted->cancel);
  // The handler tells the answers apart by this pointer: a press on any other button counts as a
  // refusal.
  QAbstractButton* confirm = QuestionBox::confirmButton(*box);
  questionIsICloud_ = wanted->iCloud;
  CleanupModel* model = deps_.model;
  const bool iCloud = wanted->iCloud;
  connect(box, &QMessageBox::buttonClicked, this, [model, iCloud, confirm](QAbstractButton* pressed) {
    // Only the buttons change the model; the operations clear the question themselves.
    if (pressed == confirm) {
      if (iCloud)
        model->evictConfirmedICloudCopy();
      else
        model->cleanConfirmed();
    } else if (iCloud) {
      model->clearICloudConfirmation();
    } else {
      model->clearConfirmation();
    }
  });
  // However the box closes, it goes; the next redraw asks again while the model still waits.
  connect(box, &QMessageBox::finished, this, [this, box] {
    // The pointer may already stand for a newer box, so it is cleared only for this one. That has
    // to happen before the redraw, which opens no question while one is set.
    if (question_ == box) question_.clear();
    box->deleteLater();
    scheduleRedraw();
  });
  // open() returns at once, and the answer arrives through the two connections above. The pointer
  // is set first, so a redraw in the meantime finds the box and makes no second one.
  question_ = box;
  box->open();
}

}  // namespace vesk
