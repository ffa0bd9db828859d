#pragma once
#include <functional>
#include <vector>

#include "PlatformUI/StatusItem.h"

namespace vesk {

// A StatusItem for tests: records everything it is told and clicks on demand.
class RecordingStatusItem final : public StatusItem {
 public:
  using StatusItem::StatusItem;

  void setImage(const QImage& image) override { images.push_back(image); }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setLabel(const QString& text) override { label = text; }
  void setVisible(bool value) override {
    if (value != visible && onVisible) onVisible(value);
    visible = value;
  }
  bool isVisible() const override { return visible; }
  std::optional<QRect> geometry() const override { return placedAt; }
  bool showsAnimation() const override { return animates; }
  bool showsLabel() const override { return labelled; }

  void click() { emit clicked(); }
  const QImage& image() const { static const QImage none; return images.empty() ? none : images.back(); }

  std::vector<QImage> images;
  QString toolTip;
  QString label;
  bool visible = false;
  std::optional<QRect> placedAt;
  bool animates = true;
  bool labelled = false;
  std::function<void(bool)> onVisible;  // told when the item comes on or goes off the panel
};

}  // namespace vesk
