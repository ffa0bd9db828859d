#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>

#include "App/SparkleIcon.h"
#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

using SparkleIcon::Appearance;
using SparkleIcon::Dot;

TEST(SparkleIconTest, PaletteSwingsTheBaseHueAndSpacesTheStops) {
  struct Case {
    double phase;
    double hues[3];
  };
  const Case cases[] = {
      {0.0, {0.62, 0.74, 0.86}},
      {0.25, {0.75, 0.87, 0.99}},
      {0.5, {0.62, 0.74, 0.86}},
      {0.75, {0.49, 0.61, 0.73}},
  };
  for (const auto& c : cases) {
    const auto colors = SparkleIcon::palette(c.phase);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(colors[i].hsvHueF(), c.hues[i], 0.002) << c.phase << " stop " << i;
      EXPECT_NEAR(colors[i].hsvSaturationF(), 0.9, 0.003);
      EXPECT_NEAR(colors[i].valueF(), 0.95, 0.003);
    }
  }
}

TEST(SparkleIconTest, GradientAxisTurnsAroundTheCentre) {
  for (double phase : {0.0, 0.1, 0.5, 0.9}) {
    const QPointF start = SparkleIcon::startPoint(phase);
    const QPointF end = SparkleIcon::endPoint(phase);
    EXPECT_NEAR((start.x() + end.x()) / 2, 0.5, 1e-9);
    EXPECT_NEAR((start.y() + end.y()) / 2, 0.5, 1e-9);
    EXPECT_NEAR(std::hypot(start.x() - 0.5, start.y() - 0.5), 0.5, 1e-9);
  }
  EXPECT_NEAR(SparkleIcon::startPoint(0).x(), 1.0, 1e-9);
  EXPECT_NEAR(SparkleIcon::startPoint(0.25).y(), 1.0, 1e-9);
}

TEST(SparkleIconTest, FramesCycleThroughDistinctPicturesOfTheSlotSize) {
  test::qtApp();
  const auto frames = SparkleIcon::frames({}, 22);
  ASSERT_EQ(frames.size(), static_cast<size_t>(SparkleIcon::kFrames));
  EXPECT_EQ(frames[0], SparkleIcon::picture({}, 0.0, 22));
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].size(), QSize(22, 22));
    EXPECT_NE(frames[i], frames[i - 1]) << i;
  }
}

// Without a badge the white plate fills the slot at every size, the sparkle coloured at its
// centre; the slot's corners stay clear.
TEST(SparkleIconTest, PlateFillsTheSlotWithTheSparkleAtItsCentre) {
  test::qtApp();
  for (int side : {16, 22, 32, 48}) {
    const QImage image = SparkleIcon::picture({}, std::nullopt, side);
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(image.pixelColor(side / 4, side / 5), QColor(Qt::white)) << side;  // plate beside the sparkle's arm
    EXPECT_GT(image.pixelColor(side / 2, side / 2).saturationF(), 0.5) << side;
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << side;
  }
}

TEST(SparkleIconTest, TheDotSitsAtThePlatesTopRightCornerInItsColour) {
  test::qtApp();
  struct Case {
    Dot dot;
    bool blue, red;
  };
  for (const QString& badge : {QString(), QStringLiteral("72%")}) {
    const QImage plain = SparkleIcon::picture({badge, Dot::none}, std::nullopt, 44);
    for (const Case& c : {Case{Dot::available, true, false}, Case{Dot::required, false, true}}) {
      const QImage image = SparkleIcon::picture({badge, c.dot}, std::nullopt, 44);
      // The dot's centre: the top-right of the plate, which moves up and in with a badge.
      const QPoint centre = badge.isEmpty() ? QPoint(38, 6) : QPoint(33, 6);
      const QColor colour = image.pixelColor(centre);
      EXPECT_EQ(colour.blue() > 200 && colour.red() < 60, c.blue) << badge.toStdString();
      EXPECT_EQ(colour.red() > 200 && colour.blue() < 100, c.red) << badge.toStdString();
      EXPECT_NE(plain.pixelColor(centre), colour);
    }
  }
}

// The picture laid over a panel of `panel` colour.
QImage onPanel(const QImage& picture, const QColor& panel) {
  QImage composed(picture.size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(panel);
  QPainter(&composed).drawImage(QPoint(0, 0), picture);
  return composed;
}

// The badge sits on a plate of its own: inside its rim it looks the same on a black and on a
// white panel, and its digits stand out from the plate and are tall enough to read at 1x.
TEST(SparkleIconTest, TheBadgeReadsAlikeOnLightAndDarkPanelsAtEverySize) {
  test::qtApp();
  struct Case {
    int side;
    int minimumDigitHeight;
  };
  for (const Case& c : {Case{16, 4}, Case{22, 6}, Case{24, 6}, Case{32, 8}, Case{48, 12}}) {
    for (const char* badge : {"72%", "100%", "!"}) {
      SCOPED_TRACE(std::to_string(c.side) + " " + badge);
      const QImage picture = SparkleIcon::picture({QString::fromUtf8(badge), Dot::none}, std::nullopt, c.side);
      ASSERT_EQ(picture.size(), QSize(c.side, c.side));
      const QImage dark = onPanel(picture, Qt::black), light = onPanel(picture, Qt::white);
      // The badge's part of the slot at the bottom, less its rim and rounded corners.
      const int height = static_cast<int>(std::lround(c.side * 0.55)), corner = height / 3 + 1;
      const QRect inside(QPoint(corner, c.side - height + 2), QPoint(c.side - 1 - corner, c.side - 2));
      const QRgb plate = dark.pixel(inside.topLeft());
      int top = c.side, bottom = -1;
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
          ASSERT_EQ(dark.pixel(x, y), light.pixel(x, y)) << x << "," << y << " shows the panel through";
          if (std::abs(qGray(dark.pixel(x, y)) - qGray(plate)) > 120) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
        }
      EXPECT_GE(bottom - top + 1, c.minimumDigitHeight) << "the digits are too small or missing";
    }
  }
  // The digits follow the value.
  EXPECT_NE(SparkleIcon::picture({QStringLiteral("72%"), Dot::none}, std::nullopt, 22),
            SparkleIcon::picture({QStringLiteral("73%"), Dot::none}, std::nullopt, 22));
}

}  // namespace
}  // namespace vesk
