/*
 * Exercises how a preference domain is read from its property list, backed up and cleared, using
 * real files in a temporary home and a fake set of domains held in memory. The fixture writes one
 * plist and loads the same values into the fake, so file and domain agree until a test makes them
 * differ. A backup made by prepare is later handed to clear, which removes values only while the
 * domain still matches it. Refusals are compared by their UninstallFailure kind.
 */
#include "Core/Uninstall/UninstallPreferences.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ApplicationBundles.h"
#include "tests/support/FakePreferenceDomains.h"
#include "tests/support/TempHome.h"
#include "tests/support/UninstallChecks.h"

using namespace vesk;
using test::failureOf;
namespace fs = std::filesystem;

namespace {

const std::string kDomain = "com.example.foo";

class UninstallPreferencesTest : public ::testing::Test {
 protected:
  test::TempHome temporary;
  // Resolved once, so that home and the paths built from it hold no symbolic link; a link on the
  // way to the file makes prepare refuse. Members are initialized in the order of declaration, so
  // temporary, home and file must stay in this order.
  fs::path home = fs::canonical(temporary.home());
  fs::path file = home / "Library/Preferences/com.example.foo.plist";
  test::FakePreferenceDomains domains;

  void SetUp() override {
    test::writeText(file, test::infoPlist({{"Theme", "dark"}, {"Window", "wide"}}));
    domains.domains.emplace(kDomain, UninstallPreferences::read(file));
  }

  // The file path follows from the domain, so prepare("nodot") looks for
  // Library/Preferences/nodot.plist under home.
  std::string prepare(const std::string& domain = kDomain) {
    return UninstallPreferences::prepare(domains, home, domain, home / "Library/Preferences" / (domain + ".plist"));
  }
};

}  // namespace

TEST_F(UninstallPreferencesTest, BacksUpExactlyTheDomainsValues) {
  const std::string backup = prepare();
  const auto values = PropertyList::parse(backup);
  ASSERT_TRUE(values);
  // bplist00 is the header of a binary property list.
  EXPECT_TRUE(backup.starts_with("bplist00"));
  EXPECT_TRUE(*values == domains.domains.at(kDomain));

  // The running application changed a value after the file was written.
  domains.domains.at(kDomain).set("Theme", *PropertyList::parse(test::infoPlist({{"x", "light"}}))->value("x"));
  // The file still says dark while the domain says light, so prepare fails instead of choosing one
  // of the two.
  EXPECT_EQ(failureOf([&] { prepare(); }), UninstallFailure::changed);

  // File and domain still differ here, yet the failure is unavailable: a failed synchronization
  // takes precedence over the mismatch.
  domains.synchronizes = false;
  EXPECT_EQ(failureOf([&] { prepare(); }), UninstallFailure::unavailable);
}

TEST_F(UninstallPreferencesTest, RefusesDomainsThatAreNotAnApplicationsOwn) {
  // The names cover the com.apple prefix in either case, names without a dot, and an empty part
  // between two dots. A file is written for each, so that the name and not a missing file causes
  // the refusal.
  for (const std::string domain : {"com.apple.Safari", "COM.APPLE.mail", "nodot", "NSGlobalDomain", "com..example"}) {
    test::writeText(home / "Library/Preferences" / (domain + ".plist"), test::infoPlist({}));
    EXPECT_EQ(failureOf([&] { prepare(domain); }), UninstallFailure::unsafe) << domain;
  }
  // The file through a link to the home folder is not the domain's file.
  fs::create_directory_symlink(home, home.parent_path() / "linked-home");
  const fs::path throughLink = home.parent_path() / "linked-home/Library/Preferences/com.example.foo.plist";
  EXPECT_EQ(failureOf([&] { UninstallPreferences::prepare(domains, home, kDomain, throughLink); }),
            UninstallFailure::unsafe);
  // None of the refusals above got as far as synchronizing a domain.
  EXPECT_EQ(domains.synchronized, 0);
}

TEST_F(UninstallPreferencesTest, ReadsFilesUpToFourMebibytes) {
  const std::string small = test::infoPlist({{"k", ""}});
  // small is the file with an empty value, so room characters bring it to exactly 4194304 bytes,
  // which is still read. One more character is refused.
  const std::size_t room = 4194304 - small.size();
  test::writeText(file, test::infoPlist({{"k", std::string(room, 'v')}}));
  EXPECT_EQ(UninstallPreferences::read(file).string("k")->size(), room);
  test::writeText(file, test::infoPlist({{"k", std::string(room + 1, 'v')}}));
  EXPECT_EQ(failureOf([&] { UninstallPreferences::read(file); }), UninstallFailure::unsafe);
  // Well-formed, but the root is an array and not a dictionary of settings.
  test::writeText(file, "<plist><array/></plist>");
  EXPECT_EQ(failureOf([&] { UninstallPreferences::read(file); }), UninstallFailure::unsafe);
  EXPECT_EQ(failureOf([&] { UninstallPreferences::read(home / "Library/Preferences/absent.plist"); }),
            UninstallFailure::unsafe);
}

TEST_F(UninstallPreferencesTest, ClearsOnlyTheBackedUpValues) {
  const std::string backup = prepare();
  UninstallPreferences::clear(domains, kDomain, backup);
  EXPECT_EQ(domains.values(kDomain).count(), 0u);
  // Already empty: nothing to remove, still a success.
  EXPECT_NO_THROW(UninstallPreferences::clear(domains, kDomain, backup));

  // Other values than the backup's: nothing is removed.
  domains.domains.at(kDomain) = *PropertyList::parse(test::infoPlist({{"Other", "value"}}));
  EXPECT_EQ(failureOf([&] { UninstallPreferences::clear(domains, kDomain, backup); }), UninstallFailure::changed);
  EXPECT_EQ(domains.values(kDomain).count(), 1u);

  // The application writes a key back while the domain is cleared.
  domains.domains.at(kDomain) = *PropertyList::parse(backup);
  const PropertyList late = *PropertyList::parse(backup)->value("Theme");
  // Runs during the removal, so the domain is not empty afterwards. The values did match the
  // backup at the start, which is why the failure is unavailable and not changed.
  domains.onRemove = [&] { domains.domains.at(kDomain).set("Late", late); };
  EXPECT_EQ(failureOf([&] { UninstallPreferences::clear(domains, kDomain, backup); }), UninstallFailure::unavailable);
  // A backup that cannot be parsed raises the parser's own error, not an UninstallFailure.
  EXPECT_THROW(UninstallPreferences::clear(domains, kDomain, "damaged"), PropertyList::Error);
}

TEST_F(UninstallPreferencesTest, ThisMachineHasNoPreferenceService) {
  AbsentPreferenceDomains absent;
  EXPECT_EQ(failureOf([&] { UninstallPreferences::prepare(absent, home, kDomain, file); }), UninstallFailure::unavailable);
}
