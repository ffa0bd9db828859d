#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/OverviewModel.h"
#include "App/OverviewPopover.h"
#include "App/SparkleIcon.h"
#include "App/UpdateStatus.h"
#include "Core/Usage/UsageSnapshot.h"
#include "Platform/Clock.h"
#include "PlatformUI/StatusItem.h"

namespace vesk {

class MotionPreference;
class UpdateArea;
class Popover;
class WebsiteMonitor;

// The main tray item: the animated sparkle with the usage badge and the update dot; a click
// toggles the overview popover.
class StatusItemController : public QObject {
  Q_OBJECT
 public:
  // The badge: "!" when a provider needs attention, else the usage peak from 70 % up; empty
  // without a snapshot.
  static QString badge(const std::optional<UsageSnapshot>& snapshot, Dates::Date now, const std::string& locale);
  // "Vesk, peak usage 72%" when there is a peak, else "Vesk".
  static QString accessibilityText(const std::optional<UsageSnapshot>& snapshot, const std::string& locale);
  static SparkleIcon::Dot dot(UpdateDecision::Kind state);

  struct Dependencies {
    MotionPreference* motion = nullptr;    // whether to animate; must outlive the controller
    std::shared_ptr<const Clock> clock;    // the badge's "now" and the popover's reopen guard
    // The overview's buttons and links (no openSettings: the button does nothing) and the
    // scheduler of its redraws.
    OverviewPopover::Dependencies overview;
    WebsiteMonitor* websites = nullptr;    // none: the overview shows no websites
    UpdateArea* updates = nullptr;         // none: the overview shows no update views
  };

  StatusItemController(OverviewModel& model, std::unique_ptr<StatusItem> item, Dependencies dependencies,
                       QObject* parent = nullptr);
  ~StatusItemController() override;

  void invalidate();
  void togglePopover();

  bool isAnimating() const { return frameTimer_.isActive(); }
  bool isPopoverShown() const;
  StatusItem& item() { return *item_; }

 private:
  void render();
  void updateAnimation();
  void showFrame();
  void showCurrentFrame();

  OverviewModel& model_;
  std::unique_ptr<StatusItem> item_;
  QPointer<MotionPreference> motion_;
  std::shared_ptr<const Clock> clock_;
  OverviewPopover::Dependencies overview_;
  WebsiteMonitor* websites_;
  UpdateArea* updates_;
  std::unique_ptr<Popover> popover_;
  SparkleIcon::Appearance appearance_;
  // The pictures of one slot size: the animation cycle, or the resting picture alone.
  const std::vector<QImage>& framesFor(size_t sideIndex);

  // Per slot size (in the order of StatusItem::kPictureSides), drawn when the item first asks
  // for that size: a tray that shows one size never holds the others.
  std::vector<std::vector<QImage>> frames_;
  bool animated_ = false;
  size_t frame_ = 0;
  QTimer frameTimer_;
  bool rendered_ = false;
};

}  // namespace vesk
