/*
 * Paints a round dot whose colour and accessible name are both chosen from the health kind given
 * at construction. The health has no setter, so a changed state needs a new dot.
 */
#include "App/Websites/SiteStatusDot.h"

#include <QPainter>

#include "Platform/StringTable.h"
#include "Shared/Style/SystemColors.h"

namespace vesk {

SiteStatusDot::SiteStatusDot(SiteState::Health health, QWidget* parent) : QWidget(parent), health_(std::move(health)) {
  setFixedSize(kDiameter, kDiameter);
  setAccessibleName(label(health_));
}

QColor SiteStatusDot::color(const SiteState::Health& health) {
  switch (health.kind) {
    case SiteState::Health::Kind::up: return SystemColors::green();
    case SiteState::Health::Kind::slow: return SystemColors::orange();
    case SiteState::Health::Kind::down: return SystemColors::red();
    case SiteState::Health::Kind::unknown: break;
  }
  // Unknown leaves the switch by break, so it ends here in grey. The factor scales the alpha the
  // system grey already has: 0.8 would become 0.4.
  QColor grey = SystemColors::gray();
  grey.setAlphaF(grey.alphaF() * 0.5);
  return grey;
}

QString SiteStatusDot::label(const SiteState::Health& health) {
  switch (health.kind) {
    case SiteState::Health::Kind::up: return QString::fromStdString(localized("Up"));
    case SiteState::Health::Kind::slow: return QString::fromStdString(localized("Slow"));
    case SiteState::Health::Kind::down: return QString::fromStdString(localized("Down"));
    case SiteState::Health::Kind::unknown: break;
  }
  return QString::fromStdString(localized("Not checked yet"));
}

void SiteStatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without this the default pen would draw an outline around the circle.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color(health_));
  painter.drawEllipse(QRectF(0, 0, kDiameter, kDiameter));
}

}  // namespace vesk
