/*
 * Stores, looks up and clears secrets in a real secret service, with the secret-tool program
 * acting as a second client. An item is addressed by service and account together, and a lookup
 * that finds none gives no value instead of an empty string. The tests share one service name, so
 * each clears the accounts it used before it ends.
 */
#include "Platform/SecretStore.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/SecretServiceSession.h"

namespace vesk {
namespace {

constexpr const char* kService = "app.halvendrik.Vesk.secret-store-test";

// Runs against a real gnome-keyring on a private bus.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { VESK_REQUIRE_SECRET_SERVICE(); }
};

TEST_F(SecretStoreTest, EveryByteComesBackAsStored) {
  // The secrets with odd bytes are built with explicit lengths; without one, "a\0b" would end at
  // its zero byte and store only "a".
  const struct {
    const char* account;
    std::string secret;
  } cases[] = {
      {"plain", "token-123"},
      {"utf8", "Zürich → 東京 🔑"},
      {"not-utf8", std::string("ab\xff\xfe", 4)},
      {"nul", std::string("a\0b", 3)},
      {"large", std::string(64 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    SecretStore::store(kService, c.account, "Vesk test", c.secret);
    EXPECT_EQ(SecretStore::lookup(kService, c.account), c.secret) << c.account;
  }
  for (const auto& c : cases) {
    SecretStore::clear(kService, c.account);
    EXPECT_EQ(SecretStore::lookup(kService, c.account), std::nullopt) << c.account;
  }
}

TEST_F(SecretStoreTest, ItemsAreFoundByBothAttributesAndReplacedWhole) {
  SecretStore::store(kService, "one", "Vesk test", "first");
  // An item another client wrote under the same attributes is replaced, not shadowed.
  const auto written = test::runProgram("secret-tool", {"store", "--label=other", "service", kService, "account", "two"},
                                        "from secret-tool");
  ASSERT_EQ(written.status, 0) << written.err;
  SecretStore::store(kService, "two", "Vesk test", "second");
  // The last two rows each share one attribute with a stored item, the service or the account, and
  // must still find nothing.
  const struct {
    const char* service;
    const char* account;
    std::optional<std::string> secret;
  } cases[] = {
      {kService, "one", "first"},
      {kService, "two", "second"},
      {kService, "three", std::nullopt},
      {"app.halvendrik.Vesk.other-service", "one", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SecretStore::lookup(c.service, c.account), c.secret) << c.service << " " << c.account;
  // An item is listed with its object path in brackets, so the first and last "[/" coincide when
  // there is just one. Both streams are searched, whichever carries that line, and the lookup
  // above has shown that the item exists.
  const auto listed = test::runProgram("secret-tool", {"search", "--all", "service", kService, "account", "two"}, "");
  const std::string found = listed.out + listed.err;
  EXPECT_EQ(found.find("[/"), found.rfind("[/")) << "one item left:\n" << found;

  // A lookup asked to stop finds nothing, and a missing item clears without complaint.
  std::stop_source stop;
  stop.request_stop();
  // Item "one" is still stored here, so the empty result comes from the stop request alone.
  EXPECT_EQ(SecretStore::lookup(kService, "one", stop.get_token()), std::nullopt);
  for (const char* account : {"one", "two", "three"}) SecretStore::clear(kService, account);
  EXPECT_EQ(SecretStore::lookup(kService, "one"), std::nullopt);
}

}  // namespace
}  // namespace vesk
