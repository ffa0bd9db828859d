#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

#include "Core/WebsiteMonitoring/SiteState.h"

namespace vesk {

// An 8 × 8 filled circle for a site's health: green up, orange slow, red down, grey at half
// opacity when not checked yet. Its accessible name says the same in words.
class SiteStatusDot : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDiameter = 8;

  explicit SiteStatusDot(SiteState::Health health, QWidget* parent = nullptr);

  static QColor color(const SiteState::Health& health);
  static QString label(const SiteState::Health& health);

  QSize sizeHint() const override { return {kDiameter, kDiameter}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SiteState::Health health_;
};

}  // namespace vesk
