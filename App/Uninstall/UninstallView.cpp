/*
 * Draws the uninstaller from the model's state: a redraw picks the list, plan or results screen,
 * has the matching builder describe it as blocks, and swaps freshly built boxes into layouts that
 * stay. Changes from the model, the search field and the shared context go through
 * scheduleRedraw(), which folds them into one posted redraw(). That redraw ends in
 * syncConfirmation(), which opens or withdraws the question box to match the model. Footer and
 * progress buttons only call the model, and the picture follows through its changed signal.
 */
#include "App/Uninstall/UninstallView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "App/FileLists/CleanupBlockView.h"
#include "App/Uninstall/UninstallApplicationList.h"
#include "App/Uninstall/UninstallPlanReview.h"
#include "App/Uninstall/UninstallResults.h"
#include "Platform/StringTable.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/QuestionBox.h"
#include "PlatformUI/WidgetSwap.h"

namespace vesk {
namespace {

using Block = CleanupBlock;
using Tone = CleanupBlock::Tone;
using Font = CleanupBlock::Font;

// A new box of `blocks` in the place of `old` (which goes later: a click inside it may be what
// asked for the redraw) at `index` of `layout`.
QWidget* swapBox(QBoxLayout& layout, int index, QWidget* old, const std::vector<Block>& blocks, const QPalette& palette,
                 Qt::Orientation orientation, int spacing) {
  // `old` is null on the first redraw, when nothing has been drawn yet.
  WidgetSwap::retire(layout, old);
  QWidget* box = CleanupBlockView::box(blocks, palette, orientation, spacing);
  layout.insertWidget(index, box);
  // Qt shows a widget added to a visible layout only from the event loop, and a layout ignores
  // hidden widgets. Showing the box here makes it count in the adjustSize() at the end of
  // redraw().
  box->show();
  return box;
}

}  // namespace

UninstallView::Screen UninstallView::screenFor(const UninstallModel& model) {
  if (model.result()) return Screen::results;
  if (model.plan()) return Screen::plan;
  return Screen::list;
}

std::vector<CleanupBlock> UninstallView::header() {
  return {Block::labelBlock("app.badge.checkmark", localized("Uninstall applications"), Font::title2)
              .withWeight(Block::Weight::bold)
              .named("title"),
          Block::textBlock(localized("Review the application and its related local files before moving them to Trash. "
                                     "System components use the manufacturer's uninstaller. Cloud files, shared data "
                                     "and personal documents are protected."),
                           Font::callout, Tone::secondary)};
}

// The button callback keeps a reference to `model`, so the model must outlive the returned row.
// Each busy phase but removing shows the inspecting text; during loading Cancel is there but
// disabled.
std::optional<CleanupBlock> UninstallView::progressRow(UninstallModel& model) {
  if (!model.isBusy()) return std::nullopt;
  const bool removing = model.phase() == UninstallModel::Phase::removing;
  std::vector<Block> row{Block::spinner(),
                         Block::textBlock(localized(removing ? "Verifying and moving selected items\u2026"
                                                             : "Inspecting application metadata and related "
                                                               "locations\u2026"))
                             .named("progressText"),
                         Block::spacer()};
  // Only a preview can be cancelled from here: a scan is short, and a removal must finish.
  if (!removing)
    row.push_back(Block::button(localized("Cancel"), model.phase() != UninstallModel::Phase::loading, [&model] { model.cancel(); })
                      .named("cancel"));
  return Block::row(std::move(row), 8).named("progress");
}

// The list gets Refresh, the other two screens get the way back, and both are disabled while the
// model is busy. The plan screen thus yields back, spacer, uninstallSelected, while the results
// screen yields just back and the spacer.
std::vector<CleanupBlock> UninstallView::footer(UninstallModel& model) {
  const Screen screen = screenFor(model);
  const bool busy = model.isBusy();
  std::vector<Block> row;
  if (screen == Screen::list)
    row.push_back(
        Block::button(localized("Refresh applications"), !busy, [&model] { model.load(); }).named("refresh"));
  else
    row.push_back(Block::button(localized("Application list"), !busy, [&model] { model.back(); }).named("back"));
  row.push_back(Block::spacer());
  if (screen == Screen::plan) {
    // This click removes nothing yet: it asks the model for a confirmation, which
    // syncConfirmation() then presents as the question box.
    row.push_back(Block::button(localized("Uninstall Selected\u2026"), model.canConfirm(),
                                [&model] { model.requestConfirmation(); })
                      .prominentStyle()
                      .named("uninstallSelected"));
  }
  return row;
}

UninstallView::Question UninstallView::question() {
  return {localized("Move the selected application and local data to Trash?"),
          localized("Selected settings, local databases and offline files will be removed from their current "
                    "locations. No subscription is cancelled. Review every path before continuing."),
          localized("Move Selected to Trash"), localized("Cancel")};
}

UninstallView::UninstallView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)) {
  // The context carries a pointer to state_, so the block builders work on the view's own state,
  // and a callback through which they can ask for a redraw.
  context_ = {deps_.model, deps_.desktop, deps_.locale, &state_, [this] { scheduleRedraw(); }};

  // The search field stays while the screens around it are redrawn, so typing keeps its focus.
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QString::fromStdString(localized("Search applications")));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    state_.search = text.toStdString();
    scheduleRedraw();
  });
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(0, 0, 8, 0);
  column_->setSpacing(14);
  // The search field and the stretch are the column's only lasting items. redraw() puts the top
  // box before the field and the content box between the field and the stretch.
  column_->addWidget(search_);
  column_->addStretch(1);
  scroll_ = CleanupBlockView::scrollArea();
  scroll_->setWidget(inner);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  // The header does not depend on the model, so it is filled in once and redraw() leaves it alone.
  CleanupBlockView::fill(*stack, header(), palette());
  stack->addWidget(CleanupBlockView::divider());
  progressLayout_ = new QVBoxLayout;
  stack->addLayout(progressLayout_);
  stack->addWidget(scroll_, 1);
  stack->addWidget(CleanupBlockView::divider());
  footerLayout_ = new QHBoxLayout;
  stack->addLayout(footerLayout_);

  connect(deps_.model, &UninstallModel::changed, this, [this] { scheduleRedraw(); });
  // The first drawing is direct, so the boxes exist when the constructor returns. If the model
  // already holds a confirmation, its question opens here too.
  redraw();
}

UninstallView::~UninstallView() {
  if (box_) box_->deleteLater();
}

std::vector<CleanupBlock> UninstallView::topBlocks() {
  if (screenFor(*deps_.model) != Screen::list) return {};
  return UninstallResults::recoverySection(context_);
}

std::vector<CleanupBlock> UninstallView::contentBlocks() {
  const UninstallModel& model = *deps_.model;
  std::vector<Block> blocks;
  // screenFor() answers results or plan only when that optional is set, which is what makes the
  // dereferences below valid.
  switch (screenFor(model)) {
    case Screen::results:
      blocks = UninstallResults::blocks(*model.result(), context_);
      break;
    case Screen::plan:
      blocks = UninstallPlanReview::blocks(*model.plan(), context_);
      break;
    case Screen::list:
      blocks = UninstallApplicationList::blocks(context_);
      break;
  }
  // The error goes last, so it stands under whichever screen is showing and does not replace it.
  if (const auto& error = model.error()) {
    blocks.push_back(Block::labelBlock("exclamationmark.triangle", *error, Font::body, Tone::orange).named("error"));
    blocks.back().fromDisk = true;
  }
  return blocks;
}

// Requests made before the posted call runs share one redraw: three model changes in a row rebuild
// the boxes once. Posting also lets a click handler finish before the widgets around it are
// replaced.
void UninstallView::scheduleRedraw() {
  if (redrawPending_) return;
  redrawPending_ = true;
  MainThread::post(this, [this] {
    // redrawNow() may have drawn in the meantime and cleared the flag, and then there is nothing
    // left to do.
    if (redrawPending_) redraw();
  });
}

void UninstallView::redrawNow() { redraw(); }

// The order matters: the screen change resets the fold before the blocks are built from it, and
// the scroll position is read before the swaps and put back after them.
void UninstallView::redraw() {
  redrawPending_ = false;
  const Screen screen = screenFor(*deps_.model);
  // A screen that replaces another starts at its top with its fold closed.
  if (screen != shown_) {
    state_.recoveriesExpanded = false;
    scroll_->verticalScrollBar()->setValue(0);
    shown_ = screen;
  }
  // Swapping the boxes can shrink the scroll range and move the bar. A redraw of the same screen
  // at 300 returns to 300; after a screen change the value read here is the 0 set above.
  const int scrolled = scroll_->verticalScrollBar()->value();
  const auto progress = progressRow(*deps_.model);
  progress_ = swapBox(*progressLayout_, 0, progress_, progress ? std::vector<Block>{*progress} : std::vector<Block>{},
                      palette(), Qt::Vertical, 0);
  progress_->setVisible(progress.has_value());

  top_ = swapBox(*column_, 0, top_, topBlocks(), palette(), Qt::Vertical, 14);
  // An empty top box is hidden, because a visible one would still take the column's spacing above
  // the search field.
  top_->setVisible(screen == Screen::list && !top_->layout()->isEmpty());
  search_->setVisible(screen == Screen::list);
  // The index is looked up after the top box is in place. On the first redraw the field has moved
  // from 0 to 1, so the content goes in at 2, ahead of the stretch.
  content_ = swapBox(*column_, column_->indexOf(search_) + 1, content_, contentBlocks(), palette(), Qt::Vertical, 14);
  footer_ = swapBox(*footerLayout_, 0, footer_, footer(*deps_.model), palette(), Qt::Horizontal, 12);
  // Resizes the column to its new blocks now, so the bar's range is up to date before the old
  // position is restored. setValue() clamps it if the content became shorter.
  scroll_->widget()->adjustSize();
  scroll_->verticalScrollBar()->setValue(scrolled);
  syncConfirmation();
}

// Brings the box in line with the model. A box that already presents the wanted confirmation stays
// open, an outdated one is dropped, and a missing one is made, so a redraw for some other reason
// does not disturb an open question.
void UninstallView::syncConfirmation() {
  const auto& wanted = deps_.model->confirmation();
  if (box_ && (!wanted || wanted != presented_)) {
    // Withdrawn or replaced by the model: the box goes without answering.
    box_->disconnect(this);
    box_->hide();
    box_->deleteLater();
    // Clearing both members lets the code below open a box for a replacement confirmation in this
    // same call.
    box_.clear();
    presented_.reset();
  }
  if (!wanted || box_) return;
  const Question text = question();
  QMessageBox* box =
      QuestionBox::make(this, QStringLiteral("confirmation"), text.title, text.message, text.confirm, text.cancel);
  QAbstractButton* confirm = QuestionBox::confirmButton(*box);
  presented_ = wanted;
  UninstallModel* model = deps_.model;
  connect(box, &QMessageBox::buttonClicked, this, [this, model, confirm](QAbstractButton* pressed) {
    // The destructive button hands in what the box presented, which the model checks again.
    if (pressed == confirm)
      model->removeConfirmed(presented_);
    else
      model->dismissConfirmation();
  });
  // However it closes, the box no longer presents the confirmation.
  connect(box, &QMessageBox::finished, this, [this, box, model] {
    // Only the box still on record may clear it; a newer box keeps its own confirmation.
    if (box_ == box) {
      box_.clear();
      presented_.reset();
    }
    box->deleteLater();
    model->confirmationClosed();
  });
  // Recorded before it opens, so a redraw while the question is up finds it and makes no second
  // one. open() returns at once, and the answer arrives through the connections above.
  box_ = box;
  box->open();
}

}  // namespace vesk
