#pragma once
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace vesk {

// The main tray item's icon: a sparkle filled with a slowly turning three-colour gradient on a
// white rounded plate, optionally with a text badge below it and an update dot at its corner.
namespace SparkleIcon {

// One animation cycle and the number of distinct frames in it. Frames are the keyframe phases
// i / kFrames; the cycle is seamless because phase 1 looks like phase 0.
inline constexpr std::chrono::milliseconds kCycle{8000};
inline constexpr int kFrames = 24;
inline constexpr std::chrono::milliseconds kFrameInterval{kCycle / kFrames};

// The gradient's three colours for a phase in [0, 1].
std::array<QColor, 3> palette(double phase);
// The gradient axis in the plate's unit square; the end point is opposite the start point,
// so the axis turns once per cycle.
QPointF startPoint(double phase);
QPointF endPoint(double phase);

// The sparkle outline inside the unit square.
const QPainterPath& shape();

enum class Dot { none, available, required };

struct Appearance {
  QString badge;  // empty: no badge
  Dot dot = Dot::none;
  bool operator==(const Appearance&) const = default;
};

// One picture of the item for a square slot `side` pixels wide. `phase` none draws the
// resting icon: phase-0 colours along the default top-to-bottom axis. Without a badge the
// plate fills the slot; with one, the plate moves up and the badge sits below it on a plate of
// its own (its digits only; the unit is in the label and the tooltip), readable on light and
// dark panels alike.
QImage picture(const Appearance& appearance, std::optional<double> phase, int side);

// Every frame of one animation cycle at `side`, computed once per change of the appearance.
std::vector<QImage> frames(const Appearance& appearance, int side);

}  // namespace SparkleIcon
}  // namespace vesk
