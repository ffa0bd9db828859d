#pragma once
#include "Shared/Usage/ContentUnavailableView.h"

namespace vesk {

// What every widget shows instead of its content while the app requires an update.
class UpdateRequiredPlaceholder : public ContentUnavailableView {
 public:
  explicit UpdateRequiredPlaceholder(QWidget* parent = nullptr);
  static Content content();
};

}  // namespace vesk
