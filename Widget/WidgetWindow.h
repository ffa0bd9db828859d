#pragma once
#include <QWidget>

#include <functional>
#include <memory>

#include "PlatformUI/Scheduler.h"
#include "Widget/WidgetAction.h"
#include "Widget/WidgetInstance.h"
#include "Widget/WidgetTimeline.h"

class QMenu;

namespace vesk {

// One widget on the desktop: a frameless window at its family's size, kept below other windows
// and out of the task bar, moved by dragging, with a context menu to change or remove it.
class WidgetWindow : public QWidget {
 public:
  struct Callbacks {
    WidgetActionHandler action;
    std::function<void(WidgetPosition)> moved;
    std::function<void(WidgetFamily)> setFamily;
    std::function<void(ProviderOption)> setProvider;
    std::function<void()> remove;
    std::function<void()> addWidget;
  };

  // With a parent it is drawn inside that widget (the chooser's sample) instead of on the desktop.
  WidgetWindow(WidgetInstance instance, Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);
  ~WidgetWindow() override;

  const WidgetInstance& instance() const { return instance_; }
  // A new family resizes the window; the content is drawn again by the next entry.
  void setInstance(const WidgetInstance& instance);
  // Draws entry `index` of `timeline`.
  void showEntry(const WidgetTimeline& timeline, std::size_t index);
  QWidget* content() const { return content_; }

  // The context menu (owned by the caller).
  std::unique_ptr<QMenu> makeMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void applySize();
  void scheduleTick(bool needsTicks);

  WidgetInstance instance_;
  Callbacks callbacks_;
  Scheduler& scheduler_;
  QWidget* content_ = nullptr;
  std::unique_ptr<Scheduler::Timer> tick_;      // redraws running times while they show
  std::unique_ptr<Scheduler::Timer> saveMove_;  // coalesces the moves of one drag
  std::optional<QPoint> dragOffset_;
  // Between the user's press on the window and the save of the drag it started: only then is a
  // move the user's. Moves the platform makes on its own (placing the window when it maps it,
  // or a display that never tells a window's place and reports 0,0) are not a layout to keep.
  bool userMove_ = false;
  bool userMoved_ = false;  // the window moved since that press
};

}  // namespace vesk
