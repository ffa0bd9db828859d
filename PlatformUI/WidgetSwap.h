#pragma once

class QLayout;
class QWidget;

namespace vesk::WidgetSwap {

// Takes `widget` out of `layout` and out of the widget tree at once, hidden, and deletes it
// later: a click inside it may be what asked for its replacement. Null does nothing.
void retire(QLayout& layout, QWidget* widget);

}  // namespace vesk::WidgetSwap
