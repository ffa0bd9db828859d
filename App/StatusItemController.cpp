/*
 * Keeps the tray item in step with the overview model and runs its animation. A model change leads
 * to render(), where a changed Appearance empties the picture cache and goes on to
 * updateAnimation(), which chooses the cycle or the still picture and starts or stops the timer.
 * Each tick moves frame_, and showCurrentFrame() gives the item a callback that finds or draws the
 * picture for a size. frame_ indexes the cached lists, so they must be rebuilt whenever animated_
 * changes. A click goes to togglePopover(), which builds the popover on first use.
 */
#include "App/StatusItemController.h"

#include "PlatformUI/MotionPreference.h"
#include "App/OverviewPopover.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/HeapTrim.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Popover.h"

#include <algorithm>
#include <iterator>

namespace vesk {

QString StatusItemController::badge(const std::optional<UsageSnapshot>& snapshot, Dates::Date now,
                                    const std::string& locale) {
  if (!snapshot) return {};
  if (snapshot->needsAttention(now)) return QStringLiteral("!");
  const auto peak = snapshot->peakFraction();
  // The unrounded fraction is compared, so 0.699 gives no badge even where it would be written as
  // 70%.
  if (peak && *peak >= 0.7) return QString::fromStdString(MetricFormat::percent(*peak, locale));
  return {};
}

QString StatusItemController::accessibilityText(const std::optional<UsageSnapshot>& snapshot, const std::string& locale) {
  const auto peak = snapshot ? snapshot->peakFraction() : std::nullopt;
  if (!peak) return QStringLiteral("Vesk");
  return QString::fromStdString(localized("Vesk, peak usage ") + MetricFormat::percent(*peak, locale));
}

SparkleIcon::Dot StatusItemController::dot(UpdateDecision::Kind state) {
  switch (state) {
    case UpdateDecision::Kind::available: return SparkleIcon::Dot::available;
    case UpdateDecision::Kind::required: return SparkleIcon::Dot::required;
    case UpdateDecision::Kind::upToDate: break;
  }
  return SparkleIcon::Dot::none;
}

StatusItemController::StatusItemController(OverviewModel& model, std::unique_ptr<StatusItem> item,
                                           Dependencies dependencies, QObject* parent)
    : QObject(parent),
      model_(model),
      item_(std::move(item)),
      motion_(dependencies.motion),
      clock_(std::move(dependencies.clock)),
      overview_(std::move(dependencies.overview)),
      websites_(dependencies.websites),
      updates_(dependencies.updates) {
  frameTimer_.setInterval(SparkleIcon::kFrameInterval);
  frameTimer_.setTimerType(Qt::CoarseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &StatusItemController::showFrame);
  connect(item_.get(), &StatusItem::clicked, this, &StatusItemController::togglePopover);
  // Queued, so render() runs from the event loop after the model's own call has returned, and
  // reads the state the model has by then.
  connect(&model_, &OverviewModel::snapshotChanged, this, &StatusItemController::render, Qt::QueuedConnection);
  connect(&model_, &OverviewModel::updateStateChanged, this, &StatusItemController::render, Qt::QueuedConnection);
  if (motion_) connect(motion_, &MotionPreference::changed, this, &StatusItemController::updateAnimation);
  // Another host may draw the badge elsewhere and the sparkle still: draw afresh.
  connect(item_.get(), &StatusItem::hostChanged, this, [this] {
    // Gets past the check in render() that skips an unchanged appearance.
    rendered_ = false;
    render();
  });
  render();
  item_->setVisible(true);
}

StatusItemController::~StatusItemController() { invalidate(); }

void StatusItemController::invalidate() {
  frameTimer_.stop();
  if (popover_) popover_->hide();
  // Null for signal and slot matches all connections from the model to this object, here the two
  // that call render().
  disconnect(&model_, nullptr, this, nullptr);
  if (item_) item_->setVisible(false);
}

bool StatusItemController::isPopoverShown() const { return popover_ && popover_->isVisible(); }

void StatusItemController::render() {
  const std::string locale = AppLocale::current();
  const auto& snapshot = model_.snapshot();
  const QString shownBadge = badge(snapshot, clock_->now(), locale);
  // A panel that shows the label beside the picture gets the badge there alone.
  SparkleIcon::Appearance next{item_->showsLabel() ? QString() : shownBadge, dot(model_.updateState())};
  // The texts are set before the early return below, because they can change while the picture
  // does not: a peak going from 40% to 50% alters just the tooltip.
  item_->setToolTip(accessibilityText(snapshot, locale));
  item_->setLabel(shownBadge);
  if (rendered_ && next == appearance_) return;
  appearance_ = std::move(next);
  rendered_ = true;
  // An empty cache tells updateAnimation() to make new lists even if animated_ stays the same.
  frames_.clear();
  updateAnimation();
}

void StatusItemController::updateAnimation() {
  const bool animate = !(motion_ && motion_->reducesMotion()) && item_->showsAnimation();
  // A still list holds one picture and an animated one kFrames, so lists made for the other mode
  // can't be kept: frame_ would run past the end of a still one.
  if (frames_.empty() || animated_ != animate) {
    frames_.assign(std::size(StatusItem::kPictureSides), {});
    animated_ = animate;
  }
  frame_ = 0;  // a restarted loop begins at phase 0
  showCurrentFrame();
  if (animate) frameTimer_.start();
  else frameTimer_.stop();
}

// The list is drawn on the first request for its size. The reference holds until frames_ is
// reassigned or this list is cleared.
const std::vector<QImage>& StatusItemController::framesFor(size_t sideIndex) {
  auto& frames = frames_[sideIndex];
  if (frames.empty()) {
    const int side = StatusItem::kPictureSides[sideIndex];
    frames = animated_ ? SparkleIcon::frames(appearance_, side)
                       : std::vector{SparkleIcon::picture(appearance_, std::nullopt, side)};
  }
  return frames;
}

void StatusItemController::showFrame() {
  if (frames_.empty()) return;
  frame_ = animated_ ? (frame_ + 1) % static_cast<size_t>(SparkleIcon::kFrames) : 0;
  showCurrentFrame();
}

void StatusItemController::showCurrentFrame() {
  // Notes which sizes the item asks for. The callback refers to this local, so it may be called
  // only until setPicture() returns.
  std::vector<bool> asked(frames_.size(), false);
  item_->setPicture([this, &asked](int side) {
    const auto* sides = std::begin(StatusItem::kPictureSides);
    const auto* at = std::find(sides, std::end(StatusItem::kPictureSides), side);
    if (at != std::end(StatusItem::kPictureSides)) {
      const auto index = static_cast<size_t>(at - sides);
      asked[index] = true;
      return framesFor(index)[frame_];
    }
    // A size we did not draw ahead: this frame alone.
    return SparkleIcon::picture(appearance_, animated_ ? std::optional(double(frame_) / SparkleIcon::kFrames) : std::nullopt,
                                side);
  });
  // Sizes the item no longer shows (it was docked into a slot of one size) are let go.
  bool dropped = false;
  // A list that was not asked for this time is emptied; framesFor() draws it again if its size
  // comes back.
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (asked[i] || frames_[i].empty()) continue;
    frames_[i].clear();
    dropped = true;
  }
  // This method runs on each animation tick, about three times a second, so the heap is trimmed
  // only when pictures were really let go.
  if (dropped) HeapTrim::returnFreePages();
}

void StatusItemController::togglePopover() {
  if (!popover_) {
    popover_ = std::make_unique<Popover>(nullptr, clock_);
    popover_->setWindowTitle(QStringLiteral("Vesk"));
    // The callbacks below are handed to the popover's content, so they check that the controller
    // still exists before they use it.
    QPointer<StatusItemController> self(this);
    // Both buttons close the popover first: the settings window, or the alert of a refused
    // quit, comes to the front in its place.
    auto overview = overview_;
    // The wrappers go into the copy. overview_ keeps the callbacks the controller was given, which
    // the wrappers call once the popover is hidden.
    overview.openSettings = [self] {
      if (!self) return;
      self->popover_->hide();
      if (self->overview_.openSettings) self->overview_.openSettings();
    };
    overview.quit = [self] {
      if (!self) return;
      self->popover_->hide();
      // Called without a check, unlike openSettings, so the dependencies must supply quit.
      self->overview_.quit();
    };
    auto* content = new OverviewPopover(model_, std::move(overview));
    if (websites_) content->setWebsiteMonitor(websites_);
    if (updates_) content->setUpdateArea(updates_);
    popover_->setContent(content);
  }
  // toggle() may close the popover or leave it closed, so the model hears of an opening only when
  // the popover went from hidden to visible.
  const bool wasShown = popover_->isVisible();
  popover_->toggle(*item_);
  if (wasShown || !popover_->isVisible()) return;
  model_.overviewOpened();
}

}  // namespace vesk
