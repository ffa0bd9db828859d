/*
 * Tests that a keychain item can be written, read, replaced and removed, and that another program
 * sees the same value. Each write through KeychainItem is cross-checked with secret-tool, which
 * finds the item by its service and account attributes.
 */
#include "App/Cloud/KeychainItem.h"

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/SecretServiceSession.h"

namespace vesk {
namespace {

// Runs against a real gnome-keyring on a private bus, and checks what it holds with secret-tool,
// the Secret Service's own command-line client.
class KeychainItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VESK_REQUIRE_SECRET_SERVICE();
    // The keyring may still hold this item from an earlier test, and the first read below expects
    // none.
    item.remove();
  }

  static std::string lookup(const KeychainItem& item) {
    // Only standard output is returned, so a missing item gives an empty string.
    return test::runProgram("secret-tool", {"lookup", "service", item.service, "account", item.account}, "").out;
  }

  const KeychainItem item{"app.halvendrik.Vesk.test", "keychain-item"};
};

TEST_F(KeychainItemTest, WriteReadReplaceAndRemove) {
  EXPECT_EQ(item.read(), std::nullopt) << "never written";
  item.write("first");
  EXPECT_EQ(item.read(), "first");
  EXPECT_EQ(lookup(item), "first");

  const std::string text = "Zürich → 東京 🔑";
  item.write(text);
  EXPECT_EQ(item.read(), text);
  const auto listed = test::runProgram("secret-tool", {"search", "--all", "service", item.service, "account", item.account}, "");
  const std::string found = listed.out + listed.err;
  ASSERT_NE(found.find("[/"), std::string::npos) << found;
  // Each listed item shows a "[/" path, so equal first and last positions mean exactly one item.
  // The assertion before it matters: with no match both searches give npos and would compare
  // equal.
  EXPECT_EQ(found.find("[/"), found.rfind("[/")) << "a second write replaces the item:\n" << found;

  const KeychainItem other{item.service, "another-account"};
  EXPECT_EQ(other.read(), std::nullopt) << "items are told apart by both attributes";

  item.remove();
  EXPECT_EQ(item.read(), std::nullopt);
  EXPECT_EQ(lookup(item), "");
  item.remove();  // a missing item is not an error
}

TEST_F(KeychainItemTest, DataThatIsNotUtf8ReadsAsNone) {
  // Stored from outside, because the bytes ff and fe can't occur in UTF-8.
  const auto stored = test::runProgram(
      "secret-tool", {"store", "--label=broken", "service", item.service, "account", item.account}, "ab\xff\xfe");
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(item.read(), std::nullopt);
  item.write("mended");
  EXPECT_EQ(item.read(), "mended");
}

}  // namespace
}  // namespace vesk
