/*
 * Plays several launches of the program inside one process. Each instance gets a connection of its
 * own, and D-Bus grants a name per connection, so they compete for it as separate processes would.
 * The one that gets the name is primary and emits urlsReceived, both for its own launch URLs and
 * for those the later ones forward.
 */
#include "PlatformUI/SingleInstance.h"

#include <gtest/gtest.h>

#include "tests/support/QtTestApp.h"

using namespace vesk;
using Role = SingleInstance::Role;

TEST(SingleInstance, ASecondLaunchHandsItsUrlsToTheFirstAndExits) {
  test::PrivateBus bus;
  SingleInstance first(bus.connect());
  std::vector<QStringList> received;
  QObject::connect(&first, &SingleInstance::urlsReceived, [&](const QStringList& urls) { received.push_back(urls); });
  EXPECT_EQ(first.start({"vesk://settings"}), Role::Primary);  // its own launch URL comes out too

  SingleInstance second(bus.connect());
  EXPECT_EQ(second.start({"vesk://session?id=a b", "vesk://usage"}), Role::Forwarded);
  SingleInstance bare(bus.connect());
  // A launch without URLs is still forwarded and reaches the first as an empty list, which is the
  // third entry checked below.
  EXPECT_EQ(bare.start({}), Role::Forwarded);

  ASSERT_TRUE(test::waitUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received[0], QStringList{"vesk://settings"});
  EXPECT_EQ(received[1], (QStringList{"vesk://session?id=a b", "vesk://usage"}));
  EXPECT_TRUE(received[2].isEmpty());
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheFirstQuits) {
  test::PrivateBus bus;
  auto first = std::make_unique<SingleInstance>(bus.connect());
  ASSERT_EQ(first->start({}), Role::Primary);
  // Destroying the instance must give up the name, or the next launch would forward its URL to
  // nobody.
  first.reset();
  SingleInstance next(bus.connect());
  EXPECT_EQ(next.start({"vesk://x"}), Role::Primary);
}

TEST(SingleInstance, WithoutABusEachLaunchRunsAlone) {
  test::qtApp();
  SingleInstance instance(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "vesk-test-nobus-single"));
  EXPECT_EQ(instance.start({"vesk://x"}), Role::Alone);
}

TEST(SingleInstance, APeerCannotFloodThePrimary) {
  test::PrivateBus bus;
  SingleInstance first(bus.connect());
  ASSERT_EQ(first.start({}), Role::Primary);
  QStringList received;
  QObject::connect(&first, &SingleInstance::urlsReceived, [&](const QStringList& urls) { received = urls; });
  QStringList flood;
  for (int i = 0; i < 100; ++i) flood << QStringLiteral("vesk://%1").arg(i);
  flood.insert(1, QString(SingleInstance::kMaxUrlLength + 1, 'a'));
  first.Open(flood);
  EXPECT_EQ(received.size(), SingleInstance::kMaxUrls);
  EXPECT_EQ(received[1], "vesk://1");
}

TEST(SingleInstance, LaunchUrlsAreTheArgumentsWithAScheme) {
  // A colon alone does not make a URL: C:x is left out, while the two arguments with :// are kept
  // in their order.
  EXPECT_EQ(SingleInstance::launchUrls({"vesk", "vesk://usage", "--verbose", "notes.txt", "C:x", "https://x.y/z"}),
            (QStringList{"vesk://usage", "https://x.y/z"}));
  EXPECT_TRUE(SingleInstance::launchUrls({"vesk"}).isEmpty());
  EXPECT_TRUE(SingleInstance::launchUrls({}).isEmpty());
}
