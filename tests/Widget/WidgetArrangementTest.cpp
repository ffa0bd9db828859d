#include "Widget/WidgetArrangement.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using WidgetArrangement::freePlace;
using WidgetArrangement::kGap;

const QRect kArea(0, 28, 1280, 772);  // a 1280×800 screen under a 28-pixel panel

TEST(WidgetArrangement, ANewWidgetGoesWhereItCoversNone) {
  struct Case {
    const char* name;
    std::vector<QRect> taken;
    QSize size;
    QPoint expected;
  } cases[] = {
      {"an empty desktop: the top-left corner", {}, {170, 170}, {kGap, 28 + kGap}},
      {"under the one there", {{kGap, 28 + kGap, 364, 382}}, {170, 170}, {kGap, 28 + kGap + 382 + kGap}},
      {"a column too short for it: the next one",
       {{kGap, 28 + kGap, 364, 382}},
       {364, 382},
       {kGap + 364 + kGap, 28 + kGap}},
      {"a hole between two is used",
       {{kGap, 28 + kGap, 170, 170}, {kGap, 28 + 3 * kGap + 2 * 170, 170, 170}},
       {170, 170},
       {kGap, 28 + 2 * kGap + 170}},
      {"a widget placed by hand off the grid is still avoided",
       {{100, 100, 200, 200}},
       {170, 170},
       {kGap, 100 + 200 + kGap}},
  };
  for (const auto& c : cases) EXPECT_EQ(freePlace(kArea, c.taken, c.size), c.expected) << c.name;
}

TEST(WidgetArrangement, AFullDesktopGivesTheLeastCoveredPlaceInsideTheWorkArea) {
  // Two columns of large widgets fill a small screen but for a strip at the right.
  const QRect area(0, 0, 800, 600);
  const std::vector<QRect> taken{{kGap, kGap, 364, 382}, {2 * kGap + 364, kGap, 364, 382},
                                 {kGap, 2 * kGap + 382, 364, 170}, {2 * kGap + 364, 2 * kGap + 382, 364, 170}};
  const QPoint place = freePlace(area, taken, {170, 170});
  const QRect placed(place, QSize(170, 170));
  EXPECT_TRUE(area.adjusted(kGap, kGap, -kGap, -kGap).contains(placed));
  // Some overlap cannot be helped, but it is not laid wholly over a widget already there.
  int covered = 0;
  for (const QRect& other : taken) {
    const QRect common = placed.intersected(other);
    covered += common.width() * common.height();
  }
  EXPECT_LT(covered, 170 * 170);

  // Larger than the work area: its top-left corner, so its top shows.
  EXPECT_EQ(freePlace(QRect(0, 0, 300, 300), {}, {364, 382}), QPoint(kGap, kGap));
}

}  // namespace
}  // namespace vesk
