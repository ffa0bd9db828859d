/*
 * Detaches a widget from its layout and parent immediately, leaving its deletion to the event
 * loop.
 */
#include "PlatformUI/WidgetSwap.h"

#include <QLayout>
#include <QWidget>

namespace vesk::WidgetSwap {

void retire(QLayout& layout, QWidget* widget) {
  if (!widget) return;
  layout.removeWidget(widget);
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace vesk::WidgetSwap
