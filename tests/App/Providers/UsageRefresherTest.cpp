/*
 * Puts the refresher through whole passes with fake providers and a clock the test sets. A pass
 * fetches from the providers that are available and not blocked, works the results into the loaded
 * snapshot and publishes it if there is something to publish. The fixture's load and publish
 * callbacks share `stored`, and blocks are kept in the defaults, so a new refresher picks up where
 * the last one stopped, as after a restart. The last test covers the widget reloader, which
 * decides from a snapshot and a time whether to reload.
 */
#include "App/Providers/UsageRefresher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "App/Providers/ProbeError.h"
#include "App/Providers/UsageWidgetReloader.h"
#include "Platform/Defaults.h"
#include "tests/support/HangGuard.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempHome.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Answers each fetch by calling the given function, which may throw to play a failure. One pass
// can run two providers on different threads, so the counter is atomic and functions that share
// state have to lock it.
class FakeProvider : public UsageProviding {
 public:
  FakeProvider(Provider which, std::function<ProviderReading()> answer) : which_(which), answer_(std::move(answer)) {}
  Provider provider() const override { return which_; }
  bool isAvailable() const override { return available; }
  ProviderReading fetch(std::stop_token) override {
    ++fetches;
    return answer_();
  }
  bool available = true;
  std::atomic<int> fetches{0};

 private:
  Provider which_;
  std::function<ProviderReading()> answer_;
};

ProviderReading windowAt(double percent) {
  return ProviderReading{.windows = {UsageWindow{.id = "w", .usedPercent = percent}}};
}

class UsageRefresherTest : public ::testing::Test {
 protected:
  // The provider list is built from the fields at the time of the call, so a test has to replace
  // `claude` or `codex` before it calls this.
  std::unique_ptr<UsageRefresher> refresher() {
    return std::make_unique<UsageRefresher>(
        std::vector<std::shared_ptr<UsageProviding>>{claude, codex}, [this] { return stored; },
        [this](const UsageSnapshot& snapshot) {
          ++publishes;
          stored = snapshot;
        },
        defaults, clock);
  }

  test::TempHome home;
  Defaults defaults{home.root() / "defaults.json"};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<FakeProvider> claude = std::make_shared<FakeProvider>(Provider::claude, [] { return windowAt(10); });
  std::shared_ptr<FakeProvider> codex = std::make_shared<FakeProvider>(Provider::codex, [] { return windowAt(20); });
  std::optional<UsageSnapshot> stored;
  int publishes = 0;
};

}  // namespace

TEST_F(UsageRefresherTest, APassFetchesEveryAvailableProviderAndPublishes) {
  // The failure has to end up as the error of this provider's entry without keeping the other's
  // reading from being published.
  codex = std::make_shared<FakeProvider>(Provider::codex, []() -> ProviderReading { throw ProbeError("codex CLI not found"); });
  auto result = refresher()->refresh();
  ASSERT_TRUE(result);
  EXPECT_EQ(publishes, 1);
  EXPECT_EQ(result->usage(Provider::claude)->windows[0].usedPercent, 10);
  EXPECT_EQ(result->usage(Provider::claude)->updatedAt, clock->now());
  EXPECT_EQ(result->usage(Provider::codex)->error, "codex CLI not found");
  EXPECT_EQ(stored, result);
}

// Each fetch waits until the other has started: a pass that fetched one after the other
// would time out here instead of finishing.
TEST_F(UsageRefresherTest, TheProvidersAreFetchedAtTheSameTime) {
  std::mutex mutex;
  std::condition_variable arrived;
  int started = 0;
  auto meet = [&] {
    std::unique_lock lock(mutex);
    ++started;
    arrived.notify_all();
    // Waiting gives up the mutex, which lets the second fetch in to raise the count to 2 and wake
    // the first. If it never comes, the wait ends after the guard time instead of hanging the
    // test.
    if (!arrived.wait_for(lock, test::kHangGuard, [&] { return started == 2; }))
      throw ProbeError("the other fetch never started");
    return windowAt(5);
  };
  claude = std::make_shared<FakeProvider>(Provider::claude, meet);
  codex = std::make_shared<FakeProvider>(Provider::codex, meet);
  auto result = refresher()->refresh();
  ASSERT_TRUE(result);
  // The refresher turns a ProbeError into an entry's error, so a fetch that gave up waiting shows
  // up here.
  for (auto provider : kAllProviders) EXPECT_FALSE(result->usage(provider)->error) << rawValue(provider);
}

// Fetches that last until they are cancelled, on both the pass's thread and the kept one.
class WaitingProvider : public UsageProviding {
 public:
  // The latch is held by reference and has to outlive the provider.
  WaitingProvider(Provider which, std::latch& started) : which_(which), started_(started) {}
  Provider provider() const override { return which_; }
  bool isAvailable() const override { return true; }
  ProviderReading fetch(std::stop_token stop) override {
    started_.count_down();
    // Woken by the cancel itself, not by polling.
    std::mutex mutex;
    std::condition_variable_any cancelled;
    std::unique_lock lock(mutex);
    // The predicate is never true, so the wait can end in one way: a stop request on the token.
    cancelled.wait(lock, stop, [] { return false; });
    throw ProbeError("cancelled");
  }

 private:
  Provider which_;
  std::latch& started_;
};

TEST_F(UsageRefresherTest, CancellingAPassStopsEveryFetchAndPublishesNothing) {
  std::latch started(2);
  UsageRefresher refresher({std::make_shared<WaitingProvider>(Provider::claude, started),
                            std::make_shared<WaitingProvider>(Provider::codex, started)},
                           [this] { return stored; }, [this](const UsageSnapshot&) { ++publishes; }, defaults, clock);
  // Starts with a value, so an empty result at the end has to come from `refresh` itself.
  std::optional<UsageSnapshot> result = UsageSnapshot{};
  std::jthread pass([&](std::stop_token stop) { result = refresher.refresh(stop); });
  // The latch counts both fetches, so the stop arrives while each of them is running, not before
  // one has begun.
  started.wait();
  pass.request_stop();
  // `result` and `publishes` are written on other threads; the join makes them safe to read below.
  pass.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(publishes, 0);
}

// With no agent installed the first pass still publishes, an empty snapshot: the views say that
// neither is installed rather than wait for data. After that nothing changes, nothing is published.
TEST_F(UsageRefresherTest, NothingAvailableAndNothingStoredPublishesAnEmptySnapshotOnce) {
  claude->available = codex->available = false;
  const auto first = refresher()->refresh();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->providers.empty());
  EXPECT_EQ(publishes, 1);
  EXPECT_FALSE(refresher()->refresh());
  EXPECT_EQ(publishes, 1);

  stored = UsageSnapshot{};
  // Codex has a stored entry but is no longer available, so the pass has to remove it and publish,
  // without fetching from anyone.
  stored->apply(windowAt(5), Provider::codex, clock->now());
  auto result = refresher()->refresh();
  ASSERT_TRUE(result) << "an uninstalled provider disappears";
  EXPECT_TRUE(result->providers.empty());
  EXPECT_EQ(publishes, 2);
  EXPECT_EQ(claude->fetches + codex->fetches, 0);
}

TEST_F(UsageRefresherTest, ASecondPassWhileOneRunsGetsNothing) {
  std::latch entered(1), release(1);
  claude = std::make_shared<FakeProvider>(Provider::claude, [&] {
    entered.count_down();
    release.wait();
    return windowAt(1);
  });
  auto subject = refresher();
  auto first = std::async(std::launch::async, [&] { return subject->refresh(); });
  // From here on the first pass is certain to be inside a fetch. The second call has to return at
  // once: if it waited for the first, neither would end, because `release` is counted down after
  // it.
  entered.wait();
  EXPECT_FALSE(subject->refresh());
  release.count_down();
  EXPECT_TRUE(first.get());
  EXPECT_EQ(claude->fetches, 1);
}

TEST_F(UsageRefresherTest, RetryAfterBlocksTheProviderAcrossRestarts) {
  auto until = clock->now() + 10min;
  codex = std::make_shared<FakeProvider>(Provider::codex, [&]() -> ProviderReading { throw ProbeError("busy", until); });
  refresher()->refresh();
  auto backoff = defaults.value("providerBackoff");
  ASSERT_TRUE(backoff);
  // The block is saved under the provider's name, as seconds since 2001.
  EXPECT_EQ((*backoff)["codex"], Dates::secondsSince2001(until));

  // A new refresher knows of the block through the defaults alone.
  auto restarted = refresher();
  EXPECT_EQ(restarted->blockedUntil().at(Provider::codex), until);
  claude->available = false;
  restarted->refresh();  // drops claude, codex still blocked
  // Still the one fetch of the first pass; the restarted refresher has not asked codex again.
  EXPECT_EQ(codex->fetches, 1);
  EXPECT_FALSE(restarted->refresh()) << "every provider blocked and nothing removed";
  // Exactly the end of the block, not a moment later: a pass dated `until` already fetches again.
  clock->setNow(until);
  restarted->refresh();
  EXPECT_EQ(codex->fetches, 2) << "blocked until exactly the pass date is due";
}

TEST_F(UsageRefresherTest, MalformedBackoffIsIgnored) {
  // An unknown provider name is skipped and the codex entry next to it is kept, hence a size of 1.
  defaults.set("providerBackoff", {{"codex", 1e9}, {"gemini", 1e9}});
  EXPECT_EQ(refresher()->blockedUntil().size(), 1u);
  // A value that isn't a number is treated differently: it discards the whole record, the valid
  // codex entry included.
  defaults.set("providerBackoff", {{"codex", 1e9}, {"claude", "tomorrow"}});
  EXPECT_TRUE(refresher()->blockedUntil().empty());
  defaults.set("providerBackoff", "junk");
  EXPECT_TRUE(refresher()->blockedUntil().empty());
}

TEST_F(UsageRefresherTest, PublishFailureStillReturnsTheSnapshot) {
  // The exception from publishing has to stay inside the pass, so the caller still gets the fresh
  // snapshot although it was not saved.
  auto subject = std::make_unique<UsageRefresher>(
      std::vector<std::shared_ptr<UsageProviding>>{claude}, [] { return std::nullopt; },
      [](const UsageSnapshot&) { throw std::runtime_error("disk full"); }, defaults, clock);
  EXPECT_TRUE(subject->refresh());
}

TEST(UsageWidgetReloader, ReloadsOnChangeOrEveryTwentyFiveMinutes) {
  int reloads = 0;
  UsageWidgetReloader reloader([&] { ++reloads; });
  auto now = Dates::fromSecondsSince1970(1'760'000'000);
  UsageSnapshot snapshot;
  snapshot.apply(windowAt(42.2), Provider::codex, now);
  // Nothing has been shown yet, so the first call reloads.
  reloader.reloadIfNeeded(snapshot, now);
  EXPECT_EQ(reloads, 1);
  // 42.2 and 41.8 both round to 42, and the later update time does not count as a change either.
  snapshot.apply(windowAt(41.8), Provider::codex, now + 60s);  // looks the same in the widget
  // Twenty-five minutes are 1500 s. One second short of that an unchanged display is left alone;
  // at 1500 s it is reloaded anyway.
  reloader.reloadIfNeeded(snapshot, now + 1499s);
  EXPECT_EQ(reloads, 1);
  reloader.reloadIfNeeded(snapshot, now + 1500s);
  EXPECT_EQ(reloads, 2);
  snapshot.apply(windowAt(50), Provider::codex, now);
  // One second after the last reload: a visible change, from 42 to 50, does not wait for the
  // interval.
  reloader.reloadIfNeeded(snapshot, now + 1501s);
  EXPECT_EQ(reloads, 3);
}
