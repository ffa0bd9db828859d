/*
 * Checks how an uninstall preview is built from an application inventory: which locations it
 * lists, which of them carry a reason against removal, and when the whole plan is blocked instead.
 * The fixture lays out bundles, launch agents and library folders in a temporary home, and a scan
 * turns them into an inventory. The preview takes one chosen record together with that inventory,
 * because the other applications in it decide whether related data may be claimed. Items without a
 * reason are the selectable ones. The last two tests call the ownership functions directly, with
 * fake signatures or hand-built records.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/Uninstall/UninstallService.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "tests/Core/Uninstall/UninstallFixture.h"
#include "tests/support/FakeCodeSignatures.h"
#include "tests/support/UninstallChecks.h"

using namespace vesk;
using test::failureOf;
using test::writeText;
namespace fs = std::filesystem;

namespace {

// Attached to single items as their reason, while the two texts below are notices of the plan as a
// whole.
const std::string kOtherCopies = "Other application copies could use this location.";
const std::string kIncompleteNotice =
    "The application list is incomplete. Associated data is protected until all copies can be checked.";
const std::string kOtherOwnersNotice =
    "Other applications may use this data, or their identity could not be verified. Related data is protected.";

using UninstallPreviewTest = test::UninstallFixture;

std::vector<std::string> notices(const UninstallPlan& plan) { return plan.notices; }

}  // namespace

TEST_F(UninstallPreviewTest, TheLiveServiceFindsNothingToRemoveOnLinux) {
  const auto live = UninstallService::live(std::make_shared<MoveLock>(), clock);
  EXPECT_EQ(live.home, home);
  EXPECT_EQ(live.recoveryRoot, Paths::resolved(Paths::dataHome()) / "Vesk/Uninstall Recovery");
  EXPECT_EQ(live.systemRoots, (std::vector<fs::path>{"/Library/LaunchDaemons", "/Library/LaunchAgents",
                                                    "/Library/PrivilegedHelperTools"}));
  EXPECT_EQ(live.maximumEntries, 300000);
  EXPECT_EQ(live.snapshotTimeLimit, std::chrono::seconds(10));

  // ~/Applications/Foo.app is listed, but without code signatures its preview fails closed.
  makeApplication("Foo", "com.example.foo");
  makeApplication("Bare", "");
  const auto list = UninstallInventoryService::live(clock).scan();
  ASSERT_EQ(list.applications.size(), 2u);
  EXPECT_EQ(failureOf([&] { live.preview(find(list, "Foo"), list); }), UninstallFailure::unsafe);
  // A missing identifier is not an error: Foo's preview throws, while Bare gets an ordinary plan
  // that has a blocking reason and no items.
  const auto bare = live.preview(find(list, "Bare"), list);
  EXPECT_EQ(bare.blockingReason,
            "This application has no reliable declared identifier. Use the manufacturer's removal instructions.");
  EXPECT_TRUE(bare.items.empty());
  // The failed preview has left the bundle in place.
  EXPECT_TRUE(fs::exists(applications / "Foo.app/Contents/Info.plist"));
}

TEST_F(UninstallPreviewTest, PlansTheBundleAndTheLocationsOfItsIdentifier) {
  const fs::path bundle = makeApplication("Foo", "com.example.foo");
  writeText(library / "Containers/com.example.foo/Data/x", "x");
  writeText(library / "Application Support/Foo/notes", "notes");
  const fs::path agent = makeAgent("com.example.foo.agent", bundle / "Contents/MacOS/agent");
  // This agent's program lies outside the bundle, so it must not turn up in the list below, unlike
  // the agent before it.
  makeAgent("com.other.agent", "/usr/bin/other");
  // The identifiers the service receives as the owners of com.example.foo; the plan has to carry
  // the same list in ownerIdentifiers.
  owners["com.example.foo"] = {"com.example.foo", "com.example.foo.helper"};

  const auto engine = service();
  const UninstallPlan plan = preview(engine);
  EXPECT_FALSE(plan.blockingReason);
  EXPECT_EQ(plan.application.url, bundle);
  EXPECT_EQ(plan.ownerIdentifiers, owners["com.example.foo"]);
  EXPECT_EQ(plan.createdAt, kStart);
  EXPECT_EQ(plan.inventoryRoots, std::vector<fs::path>{applications});

  std::vector<std::pair<fs::path, UninstallItemKind>> listed;
  for (const auto& item : plan.items) listed.emplace_back(item.url, item.kind);
  // The order is part of the check: the bundle, the locations named after the identifier, the
  // folder that matches only the display name, then the launch agents.
  EXPECT_EQ(listed, (std::vector<std::pair<fs::path, UninstallItemKind>>{
                        {bundle, UninstallItemKind::application},
                        {library / "Caches/com.example.foo", UninstallItemKind::cache},
                        {library / "Preferences/com.example.foo.plist", UninstallItemKind::preferences},
                        {library / "Logs/com.example.foo", UninstallItemKind::logs},
                        {library / "Application Support/com.example.foo", UninstallItemKind::data},
                        {library / "Containers/com.example.foo", UninstallItemKind::data},
                        {library / "Application Support/Foo", UninstallItemKind::data},
                        {agent, UninstallItemKind::launchAgent}}));
  for (const auto& item : plan.items) {
    ASSERT_TRUE(item.snapshot) << item.url;
    ASSERT_TRUE(item.parentIdentity) << item.url;
    // Compared with a fresh stamp of the containing folder, which shows that the identity belongs
    // to the parent and not to the item itself.
    EXPECT_EQ(*item.parentIdentity, UninstallFiles::stamp(UninstallFiles::parentOf(item.url)).identity);
  }
  EXPECT_EQ(item(plan, library / "Containers/com.example.foo")->reason,
            "Container data and container preferences require the manufacturer's removal procedure.");
  EXPECT_EQ(item(plan, library / "Application Support/Foo")->reason,
            "The name alone does not prove ownership. Review this location manually.");
  EXPECT_EQ(item(plan, agent)->launchLabel, "com.example.foo.agent");
  // Eight items are listed; the container and the folder matched by name alone have a reason,
  // which leaves six.
  EXPECT_EQ(selectable(plan).size(), 6u);
  // The whole list is compared, so a plan with a complete inventory and no other owner has these
  // two notices and no more.
  EXPECT_EQ(notices(plan),
            (std::vector<std::string>{"Host-specific preferences and container settings may remain; they are not cleared "
                                      "as a normal preference domain.",
                                      "Shared group containers, cloud files, personal documents and passwords in "
                                      "Keychain are protected. Unrecognized vendor data may need a separate review."}));
}

TEST_F(UninstallPreviewTest, OtherCopiesOrAnIncompleteListProtectRelatedData) {
  const fs::path bundle = makeApplication("Foo", "com.example.foo");
  makeAgent("com.example.foo.agent", bundle / "Contents/MacOS/agent");
  // The identifier differs from Foo's only in case, which does not count, so this is a second
  // owner of the same data.
  makeApplication("Copy", "com.example.FOO", false);
  auto engine = service();
  auto plan = preview(engine);
  EXPECT_NE(std::find(plan.notices.begin(), plan.notices.end(), kOtherOwnersNotice), plan.notices.end());
  for (const auto& item : plan.items) {
    // The bundle belongs to this copy alone and stays selectable. Everything else could serve the
    // other copy too, so each of those items needs a reason, and just one selectable item remains.
    if (item.kind == UninstallItemKind::application) continue;
    EXPECT_TRUE(item.reason) << item.url;
  }
  EXPECT_EQ(selectable(plan).size(), 1u);

  // With the copy gone, the incomplete list is the only cause left for protecting the data.
  fs::remove_all(applications / "Copy.app");
  auto list = inventory(engine);
  // The scan itself was complete; the record is edited before it goes to preview, which relies on
  // the inventory it is given.
  list.isComplete = false;
  list.notices = {"Application inventory entry limit reached."};
  plan = engine.preview(find(list, "Foo"), list);
  EXPECT_NE(std::find(plan.notices.begin(), plan.notices.end(), kIncompleteNotice), plan.notices.end());
  EXPECT_EQ(item(plan, library / "Caches/com.example.foo")->reason, kOtherCopies);
  EXPECT_EQ(item(plan, library / "LaunchAgents/com.example.foo.agent.plist")->reason, kOtherCopies);

  // An application that cannot be identified could own anything.
  makeApplication("Unknown", "", false);
  // This preview works from a new scan that includes Unknown, not from the list edited above, so
  // the protection now comes from the empty identifier.
  plan = preview(engine);
  EXPECT_EQ(item(plan, library / "Caches/com.example.foo")->reason, kOtherCopies);
}

TEST_F(UninstallPreviewTest, LegacyIdentifiersLayoutsAndVendorFolders) {
  // The identifier is a plain word without a dot, so a folder of the same name proves little. The
  // cache folder is therefore protected, while the support folder is granted through the known
  // layout.
  makeApplication("Mattermost", "Mattermost");
  writeText(library / "Application Support/Mattermost/config.json", "{}");
  auto engine = service();
  auto plan = preview(engine, "Mattermost");
  // The support folder is the Mattermost layout's root, which the identifier owns.
  const auto* support = item(plan, library / "Application Support/Mattermost");
  ASSERT_TRUE(support);
  EXPECT_FALSE(support->reason);
  EXPECT_EQ(item(plan, library / "Caches/Mattermost")->reason,
            "This legacy identifier does not prove ownership of a general data or settings folder.");

  makeApplication("Spotify", "com.spotify.client", false);
  writeText(library / "Application Support/Spotify/prefs", "x");
  plan = preview(engine, "Spotify");
  // The folder bears the application's name and not its identifier. Application Support/Foo got a
  // reason for that in an earlier test; this one has none, because the folder is recognized for
  // this identifier.
  const auto* vendor = item(plan, library / "Application Support/Spotify");
  ASSERT_TRUE(vendor);
  EXPECT_EQ(vendor->kind, UninstallItemKind::data);
  EXPECT_FALSE(vendor->reason);

  // A name equal to the identifier is not listed twice.
  makeApplication("same.name", "same.name");
  plan = preview(engine, "same.name");
  // The rule for identifiers and the rule for names both lead to this one path.
  EXPECT_EQ(std::count_if(plan.items.begin(), plan.items.end(),
                          [&](const auto& i) { return i.url == library / "Application Support/same.name"; }),
            1);
}

TEST_F(UninstallPreviewTest, BlocksApplicationsWithoutIdentifierOrWithSystemComponents) {
  makeApplication("Bare", "");
  makeApplication("Mail", "com.apple.mail", false);
  // Written in capitals to show that the match on this identifier ignores case.
  makeApplication("Zoom", "US.ZOOM.XOS", false);
  makeApplication("Foo", "com.example.foo");
  const fs::path helper = applications / "Helped.app";
  makeApplication("Helped", "com.example.helped", false);
  // The content is not a property list: a file in the bundle's own LaunchDaemons folder is enough
  // to block.
  writeText(helper / "Contents/Library/LaunchDaemons/com.example.helped.daemon.plist", "x");
  auto engine = service();
  const std::string systemReason = "Use the manufacturer's uninstaller for this application's system components.";

  auto plan = preview(engine, "Bare");
  EXPECT_TRUE(plan.items.empty() && plan.notices.empty() && plan.ownerIdentifiers.empty());
  EXPECT_TRUE(plan.blockingReason);
  // Mail and Zoom are blocked by their identifiers alone, Helped by the daemon inside its bundle.
  for (const std::string name : {"Mail", "Zoom", "Helped"}) {
    plan = preview(engine, name);
    EXPECT_EQ(plan.blockingReason, systemReason) << name;
    EXPECT_TRUE(plan.items.empty());
  }

  // A daemon in a system folder named after the identifier, or running a program of the bundle.
  writeText(home / "System/LaunchDaemons/com.example.foo.updater.plist", "x");
  // The file holds no property list, so its name alone blocks: the identifier followed by a dot
  // and a suffix.
  EXPECT_EQ(preview(engine).blockingReason, systemReason);
  // Removed so that the next block can come only from the Program path; org.vendor.job has nothing
  // in common with the identifier.
  fs::remove_all(home / "System/LaunchDaemons");
  writeText(home / "System/LaunchDaemons/org.vendor.job.plist",
            test::infoPlist({{"Label", "org.vendor.job"},
                             {"Program", (applications / "Foo.app/Contents/MacOS/agent").native()}}));
  EXPECT_EQ(preview(engine).blockingReason, systemReason);

  // A system folder that cannot be examined is a notice, not a block.
  fs::remove_all(home / "System/LaunchDaemons");
  fs::create_directories(home / "System/elsewhere");
  // The target is an ordinary readable folder; it is the link in place of the system folder that
  // keeps it from being examined.
  fs::create_directory_symlink(home / "System/elsewhere", home / "System/LaunchDaemons");
  plan = preview(engine);
  EXPECT_FALSE(plan.blockingReason);
  EXPECT_NE(std::find(plan.notices.begin(), plan.notices.end(),
                      "Some system components could not be checked. Use the manufacturer's removal instructions for "
                      "a complete cleanup."),
            plan.notices.end());
}

TEST_F(UninstallPreviewTest, TheChosenRecordMustStillBeTheBundleOnDisk) {
  makeApplication("Foo", "com.example.foo");
  auto engine = service();
  const auto list = inventory(engine);
  const auto foo = find(list, "Foo");
  // The new bundle has the same path, name and identifier, so only the recorded file identity
  // tells the two apart. The old one is renamed and not deleted, which keeps its inode in use, so
  // the new folder cannot be given the same number.
  fs::rename(applications / "Foo.app", applications / "Old.app");
  makeApplication("Foo", "com.example.foo", false);
  EXPECT_EQ(failureOf([&] { engine.preview(foo, list); }), UninstallFailure::changed);
  auto different = foo;
  different.bundleIdentifier = "com.example.other";
  EXPECT_EQ(failureOf([&] { engine.preview(different, list); }), UninstallFailure::changed);
}

TEST_F(UninstallPreviewTest, LaunchAgentsMustRunAPlainProgramOfTheBundle) {
  const fs::path bundle = makeApplication("Foo", "com.example.foo");
  writeText(bundle / "Contents/MacOS/linked-target", "x");
  fs::create_symlink(bundle / "Contents/MacOS/linked-target", bundle / "Contents/MacOS/linked");
  // Both agents point into the bundle, but neither runs a plain file: linked is a symbolic link,
  // and agent now has a second hard link.
  fs::create_hard_link(bundle / "Contents/MacOS/agent", bundle / "Contents/MacOS/second");
  for (const std::string program : {"linked", "agent"})
    makeAgent("com.example." + program, bundle / "Contents/MacOS" / program);
  const auto plan = preview(service());
  EXPECT_FALSE(std::any_of(plan.items.begin(), plan.items.end(),
                           [](const auto& i) { return i.kind == UninstallItemKind::launchAgent; }));

  // A program of another user (such a bundle cannot be snapshotted, so it is checked alone).
  fs::remove(bundle / "Contents/MacOS/second");
  // With the second hard link gone the program is accepted, so the change of owner below is the
  // only thing that can cause the refusal.
  EXPECT_TRUE(UninstallService::ownedProgram(bundle / "Contents/MacOS/agent", plan.application));
  // Giving a file to another user takes root privileges on Linux; without them the test stops at
  // this assertion.
  ASSERT_EQ(::chown((bundle / "Contents/MacOS/agent").c_str(), 12345, 12345), 0);
  EXPECT_FALSE(UninstallService::ownedProgram(bundle / "Contents/MacOS/agent", plan.application));
  EXPECT_FALSE(UninstallService::ownedProgram("/usr/bin/env", plan.application));
  // Given back because the preview below has to snapshot the bundle again.
  ASSERT_EQ(::chown((bundle / "Contents/MacOS/agent").c_str(), ::geteuid(), ::getegid()), 0);

  // More than a thousand entries: only the first thousand are read.
  for (int i = 0; i < 1001; ++i) writeText(library / "LaunchAgents" / ("x" + std::to_string(i)), "");
  // The 1001 files have no plist extension and still count, so the limit applies to folder entries
  // and not to agents. Reaching it adds a notice, and the preview still succeeds.
  const auto capped = preview(service());
  EXPECT_NE(std::find(capped.notices.begin(), capped.notices.end(), "Some startup items were not checked."),
            capped.notices.end());
}

TEST_F(UninstallPreviewTest, SignedOwnersComeFromTheBundleAndItsNestedCode) {
  const fs::path bundle = makeApplication("Foo", "com.example.foo");
  auto engine = service();
  const auto application = find(inventory(engine), "Foo");
  test::FakeCodeSignatures signatures;
  // Nothing is signed yet, and an application without a usable signature has no owner list at all
  // instead of an empty one.
  EXPECT_EQ(failureOf([&] { UninstallService::signedOwnerIdentifiers(application, signatures, *clock); }),
            UninstallFailure::unsafe);
  // A signature that contradicts the declared identifier fails in the same way as a missing one.
  signatures.sign(bundle, "com.example.other");
  EXPECT_EQ(failureOf([&] { UninstallService::signedOwnerIdentifiers(application, signatures, *clock); }),
            UninstallFailure::unsafe);

  signatures.sign(bundle, "com.example.foo");
  signatures.sign(bundle / "Contents/MacOS/Foo", "com.example.foo");
  // Only com.example.foo was signed. The helper identifiers are derived from it by adding .helper
  // and then .GPU, .Plugin and .Renderer, and the result is sorted.
  EXPECT_EQ(UninstallService::signedOwnerIdentifiers(application, signatures, *clock),
            (std::vector<std::string>{"com.example.foo", "com.example.foo.helper", "com.example.foo.helper.GPU",
                                      "com.example.foo.helper.Plugin", "com.example.foo.helper.Renderer"}));
  EXPECT_EQ(signatures.asked.front().second, CodeSignatures::Validation::full);

  fs::create_directories(bundle / "Contents/Library/LoginItems/Launcher.app");
  signatures.sign(bundle / "Contents/Library/LoginItems/Launcher.app", "com.example.launcher");
  fs::create_directories(bundle / "Contents/Frameworks/Real.framework");
  fs::create_directory_symlink(bundle / "Contents/Frameworks/Real.framework", bundle / "Contents/Frameworks/Link.framework");
  const auto identifiers = UninstallService::signedOwnerIdentifiers(application, signatures, *clock);
  // The five identifiers from before and com.example.launcher make six. The framework without a
  // signature and the link to it inside the bundle add nothing and cause no failure.
  EXPECT_EQ(identifiers.size(), 6u);
  // A binary search is valid here only because the returned list is sorted.
  EXPECT_TRUE(std::binary_search(identifiers.begin(), identifiers.end(), "com.example.launcher"));

  // A bundle link that leads out of the bundle belongs to someone else.
  fs::create_directories(home / "Elsewhere.app");
  fs::create_directories(bundle / "Contents/PlugIns");
  fs::create_directory_symlink(home / "Elsewhere.app", bundle / "Contents/PlugIns/Out.app");
  EXPECT_EQ(failureOf([&] { UninstallService::signedOwnerIdentifiers(application, signatures, *clock); }),
            UninstallFailure::vendor);
  // Taken away so that the outward link cannot be what makes the next call fail.
  fs::remove(bundle / "Contents/PlugIns/Out.app");
  // 201 folders exceed what the search for nested code accepts. The call then fails as incomplete
  // and does not return a shortened list, which could lack an owner.
  for (int i = 0; i < 201; ++i) fs::create_directories(bundle / "Contents/Helpers" / std::to_string(i));
  EXPECT_EQ(failureOf([&] { UninstallService::signedOwnerIdentifiers(application, signatures, *clock); }),
            UninstallFailure::incomplete);
}

TEST(UninstallOwnership, OtherOwnersByIdentitySource) {
  UninstallApplication self{"/Applications/Foo.app", "/Applications", {1, 1}, "Foo", "com.example.foo"};
  self.identitySource = UninstallIdentitySource::declared();
  // Builds a record with a path and identity of its own, so it cannot be taken for self. The
  // identifier is empty by default, so in the signed cases a match can come only from the
  // signature.
  auto other = [&](UninstallIdentitySource source, std::string identifier = "") {
    UninstallApplication application{"/Applications/Other.app", "/Applications", {1, 2}, "Other", std::move(identifier)};
    application.identitySource = std::move(source);
    return application;
  };
  const std::set<std::string> ids{"com.example.foo", "com.example.foo.helper"};
  struct Case {
    UninstallApplication application;
    bool owner;
  };
  // An application is not another owner of its own data. Declared and signed identifiers are
  // looked up in ids without regard to case, so COM.EXAMPLE.FOO and com.example.foo.HELPER are
  // owners and com.example.bar is not. An unsigned application with no identifier is not an owner,
  // but one whose identity is unavailable is, since it cannot be ruled out.
  for (const Case& c : {Case{self, false}, Case{other(UninstallIdentitySource::declared(), "COM.EXAMPLE.FOO"), true},
                        Case{other(UninstallIdentitySource::declared(), "com.example.bar"), false},
                        Case{other(UninstallIdentitySource::signedBy("com.example.foo.HELPER")), true},
                        Case{other(UninstallIdentitySource::signedBy("com.example.bar")), false},
                        Case{other(UninstallIdentitySource::notSigned()), false},
                        Case{other(UninstallIdentitySource::unavailable()), true}}) {
    UninstallInventory inventory;
    inventory.applications = {self, c.application};
    EXPECT_EQ(UninstallService::otherOwner(inventory, self, ids), c.owner) << c.application.bundleIdentifier;
  }
  // The same path with another identity is another copy.
  UninstallApplication replaced = self;
  // Path and identifier are still those of self, so a record has to match in identity as well as
  // path to be passed over.
  replaced.identity.inode = 9;
  UninstallInventory inventory;
  inventory.applications = {replaced};
  EXPECT_TRUE(UninstallService::otherOwner(inventory, self, ids));
}
