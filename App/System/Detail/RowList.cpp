/*
 * Keeps one InfoRow per model at the same index, so widgets_ and rows_ must change together.
 * setRows compares the new list with the old one and then does nothing, updates values and
 * swatches in place, or rebuilds the rows.
 */
#include "App/System/Detail/RowList.h"

#include <QVBoxLayout>

#include "App/System/Detail/InfoRow.h"

namespace vesk {

RowList::RowList(QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
}

void RowList::setRows(std::vector<RowModel> rows) {
  if (rows == rows_) return;
  bool sameLabels = rows.size() == rows_.size();
  // Order counts: the same labels in another order cause a rebuild.
  for (size_t i = 0; sameLabels && i < rows.size(); ++i) sameLabels = rows[i].label == rows_[i].label;
  if (sameLabels) {
    for (size_t i = 0; i < rows.size(); ++i) {
      widgets_[i]->setValue(rows[i].value);
      widgets_[i]->setSwatch(rows[i].swatch);
    }
  } else {
    // Deleting a child widget also takes it out of the layout.
    for (auto* widget : widgets_) delete widget;
    widgets_.clear();
    for (const auto& row : rows) {
      auto* widget = new InfoRow(row.label, row.value, row.swatch, this);
      layout()->addWidget(widget);
      widget->show();  // at once, so a grab or a size query right after sees it
      widgets_.push_back(widget);
    }
  }
  rows_ = std::move(rows);
}

}  // namespace vesk
