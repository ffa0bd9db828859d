#include <gtest/gtest.h>

#include <cmath>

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

TEST(SparkleIconTest, FramesCycleThroughDistinctPicturesOfOneSize) {
  test::qtApp();
  const auto frames = SparkleIcon::frames({}, 2, Qt::white);
  ASSERT_EQ(frames.size(), static_cast<size_t>(SparkleIcon::kFrames));
  EXPECT_EQ(frames[0], SparkleIcon::render({}, 0.0, 2, Qt::white));
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].size(), frames[0].size());
    EXPECT_NE(frames[i], frames[i - 1]) << i;
  }
  EXPECT_EQ(frames[0].size(), QSize(34, 44));  // 17 x 22 points at twice the density
}

TEST(SparkleIconTest, PlateIsWhiteAndSparkleIsColouredAtItsCentre) {
  test::qtApp();
  const QImage image = SparkleIcon::render({}, std::nullopt, 1, Qt::white);
  EXPECT_EQ(image.pixelColor(3, 5), QColor(Qt::white));   // plate corner area
  const QColor centre = image.pixelColor(8, 11);
  EXPECT_GT(centre.saturationF(), 0.5);                     // gradient, not plate
  EXPECT_EQ(image.pixelColor(16, 21).alpha(), 0);          // outside the plate
}

TEST(SparkleIconTest, DotAndBadgeChangeThePicture) {
  test::qtApp();
  const QImage plain = SparkleIcon::render({}, std::nullopt, 2, Qt::white);
  const QImage available = SparkleIcon::render({QString(), Dot::available}, std::nullopt, 2, Qt::white);
  const QImage required = SparkleIcon::render({QString(), Dot::required}, std::nullopt, 2, Qt::white);
  // The dot's centre lies at the plate's top-right corner.
  const QColor blue = available.pixelColor(28, 10);
  const QColor red = required.pixelColor(28, 10);
  EXPECT_GT(blue.blue(), 200);
  EXPECT_LT(blue.red(), 60);
  EXPECT_GT(red.red(), 200);
  EXPECT_LT(red.blue(), 100);
  EXPECT_EQ(plain.pixelColor(28, 10).alpha(), 255);  // the plain plate is white there
  EXPECT_EQ(plain.pixelColor(28, 10), QColor(Qt::white));

  const QImage badged = SparkleIcon::render({QStringLiteral("72%"), Dot::none}, std::nullopt, 2, Qt::white);
  EXPECT_GT(badged.width(), plain.width() + 20);
  EXPECT_EQ(badged.height(), plain.height());
}

}  // namespace
}  // namespace vesk
