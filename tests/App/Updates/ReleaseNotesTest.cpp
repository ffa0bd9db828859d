/*
 * Pins down two objects: a store that loads a list of release notes over HTTP, and a notice about
 * a changed version whose state lives in the defaults. The store gets its answers from a fake
 * transport registered under the URL it was built with, and the tests wait until the load has
 * ended before they look at the result. Restarts of the program are played by building a new
 * notice over the same defaults. The last test joins the two, since the notice takes its text from
 * the store when no manifest supplies it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "App/Updates/ReleaseNotesStore.h"
#include "App/Updates/WhatsNew.h"
#include "Platform/Defaults.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

constexpr const char* kURL = "https://cloud.test/api/v1/releases/notes?platform=linux&channel=stable";

// The arguments go into the JSON unescaped, so a quote or backslash in them would break the body.
// The date has a fraction of a second, so a successful load also shows that such a date can be
// read.
std::string release(const std::string& version, int build, const std::string& cs, const std::string& en) {
  return R"({"version":")" + version + R"(","build":)" + std::to_string(build) +
         R"(,"published_at":"2026-03-01T08:15:30.250Z","notes_cs":")" + cs + R"(","notes_en":")" + en + R"("})";
}

struct StoreHarness {
  StoreHarness() { test::qtApp(); }
  void answer(long status, std::string body) { transport->on(kURL, {status, std::move(body), std::nullopt}); }
  // The count is taken before the load, so requests of earlier loads can't satisfy the wait. Both
  // conditions are needed: a request is counted before its answer has been processed, and
  // isLoading alone doesn't tell whether a request went out.
  void loadAndWait() {
    const auto before = transport->requestCount();
    store.load();
    ASSERT_TRUE(test::waitUntil([&] { return transport->requestCount() > before && !store.isLoading(); }));
  }
  std::shared_ptr<test::FakeHTTPTransport> transport = std::make_shared<test::FakeHTTPTransport>();
  // Declared after the transport because members are initialized in order of declaration and this
  // initializer reads it.
  ReleaseNotesStore store{transport, kURL};
};

TEST(ReleaseNote, ChoosesCzechOnlyForCzechAndFallsBackToEnglish) {
  struct Case {
    std::string cs, en;
    const char* locale;
    std::optional<std::string> expected;
  };
  // Czech text is chosen when the locale is Czech and the text isn't empty: cs_CZ gives the Czech
  // notes, cs with an empty Czech text gives "English". There is no fallback the other way, so en
  // with Czech text alone gives nothing.
  const Case cases[] = {
      {"Česky", "English", "cs_CZ", "Česky"},   {"", "English", "cs", "English"},
      {"Česky", "English", "sk_SK", "English"}, {"Česky", "English", "de", "English"},
      {"Česky", "English", "", "English"},      {"", "", "cs", std::nullopt},
      {"Česky", "", "en", std::nullopt},
  };
  for (const auto& c : cases) {
    ReleaseNote note{"1.0", 100, {}, c.cs, c.en};
    EXPECT_EQ(note.notesFor(c.locale), c.expected) << c.locale << " " << c.cs << "/" << c.en;
  }
}

TEST(ReleaseNotesStore, LoadsTheListAsSentAndKeepsItThroughFailures) {
  StoreHarness h;
  int releases = 0;
  QObject::connect(&h.store, &ReleaseNotesStore::releasesChanged, [&] { ++releases; });
  h.answer(200, "[" + release("2.0", 200, "Nové", "New") + "," + release("1.0", 100, "", "First") + "]");
  h.loadAndWait();
  ASSERT_EQ(h.store.releases().size(), 2u);
  EXPECT_EQ(h.store.releases()[0].version, "2.0");  // the service's order
  EXPECT_EQ(h.store.releases()[1].notesEn, "First");
  EXPECT_EQ(h.store.error(), std::nullopt);
  const auto request = h.transport->requests().back();
  EXPECT_EQ(request.url, kURL);
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_TRUE(request.headers.empty());  // no install count here

  struct Case {
    const char* name;
    long status;
    std::string body;
  };
  // The server error has a body that would parse as an empty list, so keeping two releases shows
  // that the status is judged too. The entries with status 200 fail on their content: an object
  // instead of a list, a missing notes_en, a date or a build of the wrong form.
  const Case failures[] = {
      {"not modified", 304, ""},
      {"no content", 204, ""},
      {"server error", 500, "[]"},
      {"not a list", 200, R"({"version":"2.0"})"},
      {"an entry without a key", 200, R"([{"version":"2.0","build":1,"published_at":"2026-03-01T08:15:30Z","notes_cs":""}])"},
      {"an unreadable date", 200,
       R"([{"version":"2.0","build":1,"published_at":"yesterday","notes_cs":"","notes_en":""}])"},
      {"a build that is text", 200,
       R"([{"version":"2.0","build":"1","published_at":"2026-03-01T08:15:30Z","notes_cs":"","notes_en":""}])"},
  };
  for (const auto& c : failures) {
    h.answer(c.status, c.body);
    h.loadAndWait();
    EXPECT_EQ(h.store.error(), "Release notes couldn't be loaded.") << c.name;
    EXPECT_EQ(h.store.releases().size(), 2u) << c.name;
  }
  // Still 1 from the first load: the seven failures leave the list as it was and emit nothing.
  EXPECT_EQ(releases, 1);

  h.answer(200, "[]");  // an empty list is a successful load
  h.loadAndWait();
  EXPECT_TRUE(h.store.releases().empty());
  EXPECT_EQ(h.store.error(), std::nullopt);
}

TEST(ReleaseNotesStore, OverlappingLoadsCollapseIntoOne) {
  StoreHarness h;
  h.answer(200, "[]");
  // Holding the answer keeps the first load in flight, so the second call is certain to overlap
  // it.
  h.transport->hold();
  h.store.load();
  h.store.load();
  EXPECT_TRUE(h.store.isLoading());
  ASSERT_TRUE(test::waitUntil([&] { return h.transport->waitingCount() == 1; }));
  h.transport->release();
  ASSERT_TRUE(test::waitUntil([&] { return !h.store.isLoading(); }));
  EXPECT_EQ(h.transport->requestCount(), 1u);
}

struct WhatsNewHarness {
  WhatsNewHarness() { test::qtApp(); }
  // Returns the object straight from the constructor call. A QObject can't be copied or moved, so
  // a named local returned here wouldn't compile. Calls on one harness share its defaults, which
  // makes a second call a restart.
  WhatsNew launch(const std::string& version, std::optional<std::string> cachedVersion = std::nullopt) {
    std::optional<ReleaseManifest> manifest;
    if (cachedVersion) {
      manifest = ReleaseManifest{};
      manifest->version = *cachedVersion;
      manifest->notes = std::map<std::string, std::string>{{"en", "From the manifest"}};
    }
    return WhatsNew(version, manifest, defaults);
  }
  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
};

TEST(WhatsNew, ANoticeIsPendingAfterAChangeOfVersionUntilDismissed) {
  struct Case {
    const char* name;
    std::optional<std::string> lastLaunched;
    std::optional<std::string> cached;  // the checker's cached manifest's version
    bool firstLaunch;
    std::optional<std::string> pending;
  };
  // The running version is 2.0 in each case. With a last launched version, any difference makes a
  // notice, which is why the downgrade from 3.0 has one as well. Without one, the cached manifest
  // decides: 2.0 matches the running version and gives a notice, while 1.0 or no manifest gives
  // none.
  const Case cases[] = {
      {"same version", "2.0", std::nullopt, false, std::nullopt},
      {"newer version", "1.0", std::nullopt, true, "2.0"},
      {"downgrade", "3.0", std::nullopt, true, "2.0"},
      {"first launch after the updater installed it", std::nullopt, "2.0", true, "2.0"},
      {"first launch with a manifest of another version", std::nullopt, "1.0", true, std::nullopt},
      {"plain first install", std::nullopt, std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    WhatsNewHarness h;
    if (c.lastLaunched) h.defaults.set(WhatsNew::kLastLaunchedKey, *c.lastLaunched);
    const auto whatsNew = h.launch("2.0", c.cached);
    EXPECT_EQ(whatsNew.isFirstLaunchOfVersion(), c.firstLaunch) << c.name;
    EXPECT_EQ(whatsNew.pendingVersion(), c.pending) << c.name;
    EXPECT_EQ(h.defaults.stringValue(WhatsNew::kLastLaunchedKey), "2.0") << c.name;
  }

  WhatsNewHarness h;
  h.defaults.set(WhatsNew::kLastLaunchedKey, "1.0");
  {
    // The scope ends the first object before the second launch, so what is still pending
    // afterwards must come from the defaults.
    auto first = h.launch("2.0");
    EXPECT_EQ(first.pendingVersion(), "2.0");
  }
  auto second = h.launch("2.0");  // not dismissed: still pending, no longer a first launch
  EXPECT_FALSE(second.isFirstLaunchOfVersion());
  EXPECT_EQ(second.pendingVersion(), "2.0");
  int changes = 0;
  QObject::connect(&second, &WhatsNew::pendingVersionChanged, [&] { ++changes; });
  second.dismiss();
  EXPECT_EQ(second.pendingVersion(), std::nullopt);
  EXPECT_EQ(changes, 1);
  // The dismissal is stored too: a new launch finds nothing pending.
  EXPECT_EQ(h.launch("2.0").pendingVersion(), std::nullopt);

  // A stale notice of another version is not shown and stays stored.
  h.defaults.set(WhatsNew::kPendingKey, "1.5");
  EXPECT_EQ(h.launch("2.0").pendingVersion(), std::nullopt);
  EXPECT_EQ(h.defaults.stringValue(WhatsNew::kPendingKey), "1.5");
}

TEST(WhatsNew, TheNoticeTakesItsTextFromTheManifestElseFromTheList) {
  StoreHarness store;
  WhatsNewHarness h;
  h.defaults.set(WhatsNew::kLastLaunchedKey, "1.0");
  const auto withManifest = h.launch("2.0", "2.0");
  // The store hasn't loaded anything yet, so this text can only come from the manifest.
  EXPECT_EQ(withManifest.notes(store.store, "en"), "From the manifest");

  // The launch above recorded 2.0 as last launched; going back to 1.0 makes the next launch a
  // change of version again.
  h.defaults.set(WhatsNew::kLastLaunchedKey, "1.0");
  const auto withoutManifest = h.launch("2.0");
  EXPECT_EQ(withoutManifest.notes(store.store, "en"), std::nullopt);  // until the list has it
  store.answer(200, "[" + release("2.0", 200, "Nové", "New") + "," + release("2.0", 199, "", "Older") + "]");
  store.loadAndWait();
  EXPECT_EQ(withoutManifest.notes(store.store, "cs_CZ"), "Nové");  // the first entry of that version
  EXPECT_EQ(withoutManifest.notes(store.store, "de"), "New");
}

}  // namespace
}  // namespace vesk
