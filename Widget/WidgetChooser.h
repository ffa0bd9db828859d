#pragma once
#include <QWidget>

#include <functional>

#include "PlatformUI/Scheduler.h"
#include "Widget/WidgetFamily.h"
#include "Widget/WidgetKind.h"

class QButtonGroup;
class QListWidget;

namespace vesk {

// The gallery: pick a widget and a size, see its sample, add it to the desktop.
class WidgetChooser : public QWidget {
 public:
  struct Callbacks {
    std::function<void(WidgetKind, WidgetFamily)> add;
    std::function<void()> closed;
  };
  WidgetChooser(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);

  WidgetKind selectedKind() const;
  WidgetFamily selectedFamily() const;
  void select(WidgetKind kind, WidgetFamily family);
  // Presses "Add Widget".
  void addSelected();
  QWidget* preview() const { return preview_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();

  Callbacks callbacks_;
  Scheduler& scheduler_;
  QListWidget* kinds_ = nullptr;
  QButtonGroup* families_ = nullptr;
  QWidget* previewFrame_ = nullptr;
  QWidget* preview_ = nullptr;
};

}  // namespace vesk
