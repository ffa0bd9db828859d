/*
 * Exercises the scan that finds application bundles below a list of roots, and the rules that vet
 * their metadata. The fixture offers two roots in a temporary folder and a service() with fixed
 * limits, a manual clock and an identity probe that records the bundles it is asked about. Tests
 * lay out files, scan, and compare the names, the notices and the completeness flag. The plain
 * tests at the end call the static rules for identifiers, display text and signatures directly.
 */
#include "Core/Uninstall/UninstallInventoryService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "Platform/Uninstall/UninstallStaging.h"
#include "tests/support/ApplicationBundles.h"
#include "tests/support/HangGuard.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The notice for one refused bundle. It carries no path, so tests count how often it appears.
const std::string kRejected = "Application metadata was rejected.";

class UninstallInventoryTest : public ::testing::Test {
 protected:
  test::TempHome home;
  fs::path base = fs::canonical(home.root());
  // The fixture does not create the roots itself; bundle() makes the folders on the way to a
  // bundle.
  fs::path system = base / "system/Applications";
  fs::path user = fs::canonical(home.home()) / "Applications";
  // The bundles handed to the identity probe, in the order asked.
  std::vector<fs::path> undeclared;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

  // The name may hold folders, as in F/G/B.app; those in between are created too. The plist text
  // is written as given, so it may be empty or malformed.
  fs::path bundle(const fs::path& root, const std::string& name, const std::string& plist) {
    const fs::path folder = root / name;
    fs::create_directories(folder / "Contents");
    test::writeText(folder / "Contents/Info.plist", plist);
    return folder;
  }

  // An empty list of roots means the two fixture roots. The depth limit is 2, and the manual clock
  // keeps a slow machine from running into the five seconds.
  UninstallInventoryService service(long long entries = 2000, std::vector<fs::path> roots = {}) {
    return UninstallInventoryService(roots.empty() ? std::vector<fs::path>{system, user} : roots, entries, 2,
                                     std::chrono::seconds(5), [clock = clock] { return clock->continuous(); },
                                     [this](const fs::path& url) {
                                       undeclared.push_back(url);
                                       return UninstallIdentitySource::signedBy("com.example.signed");
                                     });
  }

  static std::vector<std::string> names(const UninstallInventory& inventory) {
    std::vector<std::string> result;
    for (const auto& application : inventory.applications) result.push_back(application.name);
    return result;
  }
};

}  // namespace

TEST_F(UninstallInventoryTest, AnOrdinaryLinuxMachineHasNoBundlesAndTheListIsComplete) {
  // The live roots: /Applications (absent here) and ~/Applications, where Linux keeps AppImages.
  const auto live = UninstallInventoryService::live(std::make_shared<ManualClock>());
  ASSERT_EQ(live.roots.size(), 2u);
  EXPECT_EQ(live.roots[0], fs::path("/Applications"));
  EXPECT_EQ(live.roots[1], user);
  EXPECT_EQ(live.maximumEntries, 2000);
  EXPECT_EQ(live.maximumDepth, 2);
  EXPECT_EQ(live.timeLimit, std::chrono::seconds(5));
  // The live service looks at the real folder, so the results below hold only on a machine without
  // it.
  ASSERT_FALSE(fs::exists("/Applications"));

  // A root that does not exist is no error: the list is empty, yet complete.
  auto inventory = live.scan();
  EXPECT_TRUE(inventory.applications.empty());
  EXPECT_TRUE(inventory.isComplete);
  EXPECT_EQ(inventory.roots, live.roots);

  // An ordinary file in a root is passed over and does not make the list incomplete.
  test::writeText(user / "Tool.AppImage", "ELF");
  inventory = live.scan();
  EXPECT_TRUE(inventory.applications.empty());
  EXPECT_TRUE(inventory.isComplete);

  // A bundle is read; without a declared identifier this machine cannot identify it.
  bundle(user, "Foo.app", test::applicationPlist("com.example.foo", "Foo"));
  bundle(user, "Bar.app", test::applicationPlist("", "Bar"));
  inventory = live.scan();
  EXPECT_TRUE(inventory.isComplete);
  // Bar was made after Foo but comes first, as the list is in name order. The check is an ASSERT
  // because the indexes below need both entries.
  ASSERT_EQ(names(inventory), (std::vector<std::string>{"Bar", "Foo"}));
  const UninstallApplication& foo = inventory.applications[1];
  EXPECT_EQ(foo.url, user / "Foo.app");
  EXPECT_EQ(foo.inventoryRoot, user);
  EXPECT_EQ(foo.bundleIdentifier, "com.example.foo");
  EXPECT_EQ(foo.version, "1.0");
  EXPECT_EQ(foo.identitySource, UninstallIdentitySource::declared());
  struct stat status {};
  ASSERT_EQ(::stat(foo.url.c_str(), &status), 0);
  // The identity is the device and inode of the bundle folder, so it belongs to the folder itself
  // and not to its path.
  EXPECT_EQ(foo.identity, (CleanupIdentity{status.st_dev, status.st_ino}));
  EXPECT_EQ(inventory.applications[0].bundleIdentifier, "");
  EXPECT_EQ(inventory.applications[0].identitySource, UninstallIdentitySource::unavailable());
}

// The system root is a link to a folder with a valid bundle. The link is not followed: the bundle
// stays unlisted, and the root is reported, which makes the list incomplete.
TEST_F(UninstallInventoryTest, RootsThatAreAbsentOrLinked) {
  fs::create_directories(base / "elsewhere");
  bundle(base / "elsewhere", "Foo.app", test::applicationPlist("com.example.foo"));
  // Only the parent is made, because creating the link fails if something already exists at its
  // path.
  fs::create_directories(system.parent_path());
  fs::create_directory_symlink(base / "elsewhere", system);
  const auto inventory = service().scan();
  EXPECT_TRUE(inventory.applications.empty());
  EXPECT_EQ(inventory.notices, (std::vector<std::string>{"Application inventory root is inaccessible: " + system.native()}));
  EXPECT_FALSE(inventory.isComplete);
}

// Of the nine bundles three are listed and six are refused, each refusal with its own notice.
TEST_F(UninstallInventoryTest, NamesIdentifiersAndPackageTypes) {
  // The extension matches in any letter case, and without a name in the plist the file name
  // without the extension is used.
  bundle(system, "Plain.APP", test::infoPlist({{"CFBundlePackageType", "APPL"}}));
  // The display name is only blanks and a zero-width space. Cleaning leaves nothing of it, so the
  // next key, CFBundleName, supplies the name.
  bundle(system, "Shown.app",
         test::infoPlist({{"CFBundlePackageType", "APPL"}, {"CFBundleDisplayName", " \u200B\t "}, {"CFBundleName", "Named"}}));
  // With package type AAPL the web-app identifier passes when something follows the prefix; the
  // bare prefix in the next bundle is refused.
  bundle(system, "Web.app",
         test::infoPlist({{"CFBundlePackageType", "AAPL"}, {"CFBundleIdentifier", "com.apple.Safari.WebApp.ABC"}}));
  bundle(system, "BareWeb.app",
         test::infoPlist({{"CFBundlePackageType", "AAPL"}, {"CFBundleIdentifier", "com.apple.Safari.WebApp."}}));
  bundle(system, "Global.app", test::applicationPlist("NSGlobalDomain"));
  bundle(system, "Gap.app", test::applicationPlist("com..example"));
  bundle(system, "Framework.app", test::infoPlist({{"CFBundlePackageType", "FMWK"}}));
  bundle(system, "Typeless.app", test::infoPlist({{"CFBundleIdentifier", "com.example.typeless"}}));
  // An identifier of the wrong type is refused. It does not count as missing, which would send the
  // bundle to the signature probe.
  bundle(system, "Numbered.app",
         test::infoPlist({{"CFBundlePackageType", "APPL"}}, "<key>CFBundleIdentifier</key><integer>4</integer>"));
  const auto inventory = service().scan();
  EXPECT_EQ(names(inventory), (std::vector<std::string>{"Named", "Plain", "Web"}));
  EXPECT_EQ(std::count(inventory.notices.begin(), inventory.notices.end(), kRejected), 6);
  // No declared identifier: the identity comes from the signature probe.
  ASSERT_EQ(undeclared.size(), 2u);
  for (const auto& application : inventory.applications) {
    if (application.name == "Web") continue;
    EXPECT_EQ(application.bundleIdentifier, "");
    EXPECT_EQ(application.identitySource, UninstallIdentitySource::signedBy("com.example.signed"));
  }
}

// A.app lies one folder below the root and B.app two, so both are found. The folder H would be the
// third level: C.app is not reached and the depth notice is given.
TEST_F(UninstallInventoryTest, WalksTwoLevelsOfFoldersAndNeverIntoBundles) {
  bundle(system, "F/A.app", test::applicationPlist("com.example.a", "A"));
  bundle(system, "F/G/B.app", test::applicationPlist("com.example.b", "B"));
  bundle(system, "F/G/H/C.app", test::applicationPlist("com.example.c", "C"));
  // Creating the inner bundle also creates Outer.app/Contents, so only the outer Info.plist has to
  // be added. Inner must stay unlisted, because a bundle is not searched for others.
  bundle(system, "Outer.app/Contents/Inner.app", test::applicationPlist("com.example.inner", "Inner"));
  test::writeText(system / "Outer.app/Contents/Info.plist", test::applicationPlist("com.example.outer", "Outer"));
  // A link is not taken for a bundle even with the .app extension. Neither it nor the staging
  // folder below adds a notice.
  fs::create_directory_symlink(system / "F", system / "Link.app");
  fs::create_directories(system / (std::string(UninstallStaging::kPrefix) + "2F1E3C6A-1111-4222-8333-444455556666"));
  const auto inventory = service().scan();
  EXPECT_EQ(names(inventory), (std::vector<std::string>{"A", "B", "Outer"}));
  EXPECT_EQ(inventory.notices, (std::vector<std::string>{"Application inventory depth limit reached."}));
}

// The budget counts entries over all roots together, not for each root.
TEST_F(UninstallInventoryTest, TheEntryBudgetIsSharedAndStopsTheScan) {
  for (const std::string name : {"A", "B", "C"}) bundle(system, name + ".app", test::applicationPlist("com.example." + name));
  bundle(user, "D.app", test::applicationPlist("com.example.d"));
  // The staging folder costs nothing, every other entry one unit.
  fs::create_directories(system / (std::string(UninstallStaging::kPrefix) + "2F1E3C6A-1111-4222-8333-444455556666"));
  // Three bundles in one root and one in the other use up exactly 4 units. Reaching the limit is
  // allowed; only a further entry would end the scan, so the list is complete.
  auto inventory = service(4).scan();
  EXPECT_EQ(inventory.applications.size(), 4u);
  EXPECT_TRUE(inventory.isComplete);
  // The limit ends the scan: the second root is not visited.
  inventory = service(2).scan();
  // Only the number and the root are checked: which two of A, B and C come first depends on the
  // order in which the folder is read.
  EXPECT_EQ(inventory.applications.size(), 2u);
  for (const auto& application : inventory.applications) EXPECT_EQ(application.inventoryRoot, system);
  EXPECT_EQ(inventory.notices, (std::vector<std::string>{"Application inventory entry limit reached."}));
}

// Each reading of the clock moves it on by three seconds: 0, 3, 6. The third reading is past the
// limit of five, so the test needs no real waiting.
TEST_F(UninstallInventoryTest, TheTimeBudgetStopsTheScan) {
  bundle(system, "A.app", test::applicationPlist("com.example.a"));
  std::atomic<long long> ticks{0};
  const UninstallInventoryService slow({system}, 2000, 2, std::chrono::seconds(5),
                                       [&] { return Clock::Instant(std::chrono::seconds(3) * ticks++); });
  const auto inventory = slow.scan();
  EXPECT_EQ(inventory.notices, (std::vector<std::string>{"Application inventory time limit reached."}));
}

// The three roots are spellings of one folder: plain, with a trailing slash, and through "..".
// Comparing them as text would list the bundle three times.
TEST_F(UninstallInventoryTest, OneRootGivenTwiceListsEachBundleOnce) {
  bundle(system, "A.app", test::applicationPlist("com.example.a"));
  const auto inventory = service(2000, {system, system.native() + "/", system / "../Applications"}).scan();
  EXPECT_EQ(inventory.applications.size(), 1u);
  EXPECT_TRUE(inventory.isComplete);
}

// A bundle in ~/Applications is anyone's: its Info.plist is refused without a crash or a hang.
TEST_F(UninstallInventoryTest, RefusesHostileInfoPlists) {
  bundle(user, "Deep.app", test::deeplyNestedPlist(30000));
  bundle(user, "Cycle.app", test::selfContainingBinaryPlist());
  // The identifier alone is 600 KiB long.
  bundle(user, "Huge.app", test::applicationPlist("com.example." + std::string(600 * 1024, 'a')));
  // The empty plist is written only so that Contents exists; a FIFO then takes its place. Opening
  // a FIFO for reading normally blocks until a writer appears, so a plain open would hang the
  // scan.
  bundle(user, "Fifo.app", "");
  fs::remove(user / "Fifo.app/Contents/Info.plist");
  ASSERT_EQ(::mkfifo((user / "Fifo.app/Contents/Info.plist").c_str(), 0600), 0);
  bundle(user, "Good.app", test::applicationPlist("com.example.good", "Good"));

  // Declared before the scan so that it is in force while the scan runs.
  const test::HangGuard guard("an inventory of hostile bundles");
  const auto inventory = service().scan();
  EXPECT_EQ(names(inventory), (std::vector<std::string>{"Good"}));
  // One refusal for each of the four bad bundles, and none of them keeps Good from being listed.
  EXPECT_EQ(inventory.notices, std::vector<std::string>(4, kRejected));
}

TEST(UninstallInventoryRules, BundleIdentifiers) {
  // No dot is needed, and capitals, digits and inner hyphens are allowed.
  for (const char* valid : {"com.example.foo", "a", "notion.id", "Mattermost", "com.ex-ample.x1"})
    EXPECT_TRUE(UninstallInventoryService::validBundleIdentifier(valid)) << valid;
  // Refused are empty components, hyphens at the edge of a component, underscores, non-ASCII
  // letters and components of 64 characters. The two names without dots are well formed, but they
  // stand for preferences shared by all applications, not for one application.
  for (const std::string& invalid : std::vector<std::string>{"", "com..example", ".com", "com.", "com.-x", "com.x-", "com.ex_ample", "com.é",
                                    "NSGlobalDomain", "kCFPreferencesAnyApplication", std::string(256, 'a'),
                                    "a." + std::string(64, 'b')})
    EXPECT_FALSE(UninstallInventoryService::validBundleIdentifier(invalid)) << invalid;
  // A component may have 63 characters, one fewer than the refused one above.
  EXPECT_TRUE(UninstallInventoryService::validBundleIdentifier(std::string(63, 'a') + "." + std::string(63, 'b')));
}

TEST(UninstallInventoryRules, MetadataTextIsCleanedAndCut) {
  using Service = UninstallInventoryService;
  EXPECT_EQ(Service::safeText("  Foo\u200B Bar\n ", 200), "Foo Bar");
  // The limit counts characters, not bytes: the first letter takes two bytes in UTF-8, yet three
  // characters are kept.
  EXPECT_EQ(Service::safeText("Überweisung", 3), "Übe");
  // A cut after three characters would end in a blank; the result has none.
  EXPECT_EQ(Service::safeText("ab  ", 3), "ab");
  // Text that cleans to nothing gives no value instead of an empty string, so a caller can tell
  // that there is no name and try another source.
  EXPECT_FALSE(Service::safeText("\u200E\t \u3000", 200));
  EXPECT_FALSE(Service::safeText(std::nullopt, 200));
}

TEST(UninstallInventoryRules, TheDefaultIdentityOfAnUndeclaredBundleComesFromItsSignature) {
  // Returns the answer set by the test for whatever path it is given, so the bundle path below
  // need not exist.
  struct Signatures final : CodeSignatures {
    Answer answer;
    bool isAvailable() const override { return true; }
    Answer examine(const std::filesystem::path&, Validation validation) const override {
      // The check sits inside the fake, so each case also proves which level of validation was
      // asked for.
      EXPECT_EQ(validation, Validation::basic);
      return answer;
    }
  } signatures;
  using Status = CodeSignatures::Status;
  struct Case {
    CodeSignatures::Answer answer;
    UninstallIdentitySource source;
  };
  // Only a valid signature with a usable identifier gives an identity. A control character, 256
  // characters or no identifier at all make it unavailable. An unsigned bundle keeps a result of
  // its own, apart from one whose signature could not be examined or is invalid.
  for (const Case& c : {Case{{Status::valid, "com.example.signed"}, UninstallIdentitySource::signedBy("com.example.signed")},
                        Case{{Status::notSigned, {}}, UninstallIdentitySource::notSigned()},
                        Case{{Status::cannotCreate, {}}, UninstallIdentitySource::unavailable()},
                        Case{{Status::invalid, {}}, UninstallIdentitySource::unavailable()},
                        Case{{Status::valid, "bad\u0007id"}, UninstallIdentitySource::unavailable()},
                        Case{{Status::valid, std::string(256, 'a')}, UninstallIdentitySource::unavailable()},
                        Case{{Status::valid, std::nullopt}, UninstallIdentitySource::unavailable()}}) {
    signatures.answer = c.answer;
    EXPECT_EQ(UninstallInventoryService::undeclaredIdentityUnderPolicy(signatures, "/Applications/X.app"), c.source);
  }
  // This machine has no code signatures.
  EXPECT_EQ(UninstallInventoryService::undeclaredIdentityUnderPolicy(AbsentCodeSignatures(), "/Applications/X.app"),
            UninstallIdentitySource::unavailable());
}
