#include "PlatformUI/WidgetSwap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "tests/support/QtTestApp.h"

namespace vesk {
namespace {

// A body rebuilt from a click inside it: the old body leaves the layout and the tree at once,
// lives until the click is over, and is gone once deferred deletions run.
TEST(WidgetSwap, ABodyRetiredFromItsOwnClickLeavesAtOnceAndIsDeletedLater) {
  test::qtApp();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QPointer<QWidget> body = new QWidget(&window);
  auto* button = new QPushButton(body);
  column->addWidget(body);
  window.show();
  bool stillThereDuringTheClick = false;
  QObject::connect(button, &QPushButton::clicked, [&] {
    WidgetSwap::retire(*column, body);
    stillThereDuringTheClick = body && button->isEnabled();
  });
  button->click();
  EXPECT_TRUE(stillThereDuringTheClick);
  ASSERT_TRUE(body);
  EXPECT_EQ(column->indexOf(body), -1);
  EXPECT_EQ(body->parent(), nullptr);
  EXPECT_TRUE(body->isHidden());
  EXPECT_FALSE(window.findChildren<QPushButton*>().contains(button)) << "out of the window's tree";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(body);

  WidgetSwap::retire(*column, nullptr);  // nothing to retire yet
  EXPECT_EQ(column->count(), 0);
}

}  // namespace
}  // namespace vesk
