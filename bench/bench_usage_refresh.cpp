// A refresher pass with both providers' inputs parsed and the snapshot saved: everything but the
// child processes. Target: under 2 ms of CPU per pass.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "App/Providers/SnapshotPublisher.h"
#include "App/Providers/UsageRefresher.h"
#include "App/Providers/UsageWidgetReloader.h"
#include "Core/Usage/ClaudeLimits.h"
#include "Core/Usage/ClaudeReadingMerge.h"
#include "Core/Usage/ClaudeStatusLine.h"
#include "Core/Usage/ClaudeUsageCommand.h"
#include "Core/Usage/CodexRateLimitsParser.h"
#include "Core/Usage/SnapshotStore.h"
#include "Platform/Defaults.h"

using namespace vesk;

namespace {

const char* kUsageAnswer =
    R"({"type":"result","is_error":false,"local_command":"usage","result":"Current session: 42% used \u00b7 resets 3pm (America/New_York)\nCurrent week (all models): 61% used \u00b7 resets Oct 9 at 9am (America/New_York)\nCurrent week (Sonnet only): 12% used"})";
// The windows are in minutes: 300 is five hours and 10080 is seven days.
const char* kCodexReply =
    R"({"id":2,"result":{"rateLimits":{"planType":"pro","primary":{"usedPercent":12.5,"windowDurationMins":300,"resetsAt":1760003600},"secondary":{"usedPercent":40,"windowDurationMins":10080,"resetsAt":1760400000},"credits":{"hasCredits":true,"unlimited":false,"balance":"12.50"}},"rateLimitResetCredits":{"availableCount":1}}})";

// Claude: the status-line file, the usage answer and their merge; Codex: the rate-limit reply.
// `observedAt`: a fixed time of the values, so that passes over unchanged inputs make unchanged snapshots.
class ParsingProvider : public UsageProviding {
 public:
  // Without observedAt each fetch uses the current time, so successive readings carry different
  // times. With it, every fetch gives the same time.
  explicit ParsingProvider(Provider which, std::optional<Dates::Date> observedAt = std::nullopt)
      : which_(which), observedAt_(observedAt) {}
  Provider provider() const override { return which_; }
  bool isAvailable() const override { return true; }
  // The stop token is unused because nothing here waits on a child process; the parsing runs
  // straight through on the caller's thread.
  ProviderReading fetch(std::stop_token) override {
    auto reading = parse(observedAt_.value_or(std::chrono::system_clock::now()));
    // Set after parsing as well as passed into it, because the Codex branch of parse() never looks
    // at the time it is given.
    if (observedAt_) reading.observedAt = observedAt_;
    return reading;
  }

 private:
  ProviderReading parse(Dates::Date now) const {
    if (which_ == Provider::codex) return CodexRateLimitsParser::reading(kCodexReply);
    // Stays empty when no limits file can be loaded, and the merge then has only the live reading
    // to work with.
    std::optional<ProviderReading> official;
    // The file is loaded on every fetch, so its reading and parsing are part of each measured
    // pass.
    if (auto limits = ClaudeLimitsStore::load()) official = ClaudeStatusLine::reading(*limits, now);
    auto live = ClaudeStatusLine::reading(ClaudeUsageCommand::limits(kUsageAnswer, now), now);
    return ClaudeReadingMerge::merge(official, live);
  }

  Provider which_;
  std::optional<Dates::Date> observedAt_;
};

// Gives a benchmark its own home and XDG folders. Declare it before anything that uses those
// folders, so that it is destroyed last and removes them after their users are gone.
struct Sandbox {
  Sandbox() {
    // A writable array, not a pointer to a literal, because mkdtemp fills in the X characters in
    // place.
    char pattern[] = "/tmp/vesk-bench.XXXXXX";
    root = mkdtemp(pattern);
    // Each name serves as both the variable and its folder under root. setenv copies the value, so
    // the local path may go out of scope.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      auto folder = root / name;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    auto now = std::chrono::system_clock::now();
    // These values differ from kUsageAnswer (40 against 42 percent for the session, 60 against 61
    // for the week, opus against Sonnet), so the merge gets two readings that disagree.
    ClaudeLimits limits{.fiveHour = ClaudeLimits::Window{40, now + std::chrono::hours(2)},
                        .sevenDay = ClaudeLimits::Window{60, now + std::chrono::hours(50)},
                        .models = std::map<std::string, ClaudeLimits::Window>{{"opus", {7, std::nullopt}}},
                        .capturedAt = now};
    // Has to come after the loop above, so that a location taken from those variables lies in the
    // sandbox.
    ClaudeLimitsStore::save(limits);
  }
  ~Sandbox() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

// As UsageRefresher::live() publishes; counts the widget reloads and the file writes.
std::unique_ptr<UsageRefresher> makeRefresher(Defaults& defaults, int& reloads, int& writes,
                                              std::optional<Dates::Date> observedAt = std::nullopt) {
  std::vector<std::shared_ptr<UsageProviding>> providers{std::make_shared<ParsingProvider>(Provider::claude, observedAt),
                                                         std::make_shared<ParsingProvider>(Provider::codex, observedAt)};
  // reloads and writes are captured by reference, so the caller's counters must outlive the
  // refresher; the benchmarks declare them before it.
  auto reloader = std::make_shared<UsageWidgetReloader>([&reloads] { ++reloads; });
  auto store = std::make_shared<SnapshotPublisher>(SnapshotStore::jsonFile());
  return std::make_unique<UsageRefresher>(
      providers, SnapshotStore::load,
      [reloader, store, &writes](const UsageSnapshot& snapshot) {
        // Adds what save returns, so a save that reports false or zero leaves the count as it was.
        writes += store->save(snapshot);
        reloader->reloadIfNeeded(snapshot, std::chrono::system_clock::now());
      },
      defaults, std::make_shared<SystemClock>());
}

// No fixed time is given, so every pass parses readings with a new time, unlike the unchanged case
// below.
void BM_RefreshPass(benchmark::State& state) {
  Sandbox sandbox;
  Defaults defaults(sandbox.root / "defaults.json");
  int reloads = 0, writes = 0;
  auto refresher = makeRefresher(defaults, reloads, writes);
  for (auto _ : state) benchmark::DoNotOptimize(refresher->refresh());
  state.counters["reloads"] = reloads;
  // Divided by the number of iterations: 500 writes over 500 passes show as 1. The reloads above
  // are a plain total.
  state.counters["writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}
// CPU time is taken for the whole process, so work the refresher does on other threads counts too,
// while real time decides how many iterations run.
BENCHMARK(BM_RefreshPass)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both providers fetched and parsed, but their values are the same as last time: no write.
void BM_RefreshPassUnchanged(benchmark::State& state) {
  Sandbox sandbox;
  Defaults defaults(sandbox.root / "defaults.json");
  int reloads = 0, writes = 0;
  auto refresher = makeRefresher(defaults, reloads, writes, std::chrono::system_clock::now());
  // This untimed pass stores the values that later passes are compared with. Its own write is
  // expected, so the counter goes back to zero before the loop.
  refresher->refresh();
  writes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(refresher->refresh());
  // A total, not an average, so a single write among thousands of passes still shows.
  state.counters["writes"] = writes;
}
BENCHMARK(BM_RefreshPassUnchanged)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// Every provider blocked and nothing removed: the pass ends before any fetch or write.
void BM_RefreshPassNothingDue(benchmark::State& state) {
  Sandbox sandbox;
  Defaults defaults(sandbox.root / "defaults.json");
  // Set before the refresher is made, so the blocks are in place however early it reads them.
  defaults.set("providerBackoff", {{"claude", 1.5e9}, {"codex", 1.5e9}});
  int reloads = 0, writes = 0;
  auto refresher = makeRefresher(defaults, reloads, writes);
  // Both providers get an entry, though an empty one, and saving it also makes sure the file
  // exists: last_write_time throws for a missing file.
  UsageSnapshot stored;
  stored.apply(ProviderReading{}, Provider::claude, std::chrono::system_clock::now());
  stored.apply(ProviderReading{}, Provider::codex, std::chrono::system_clock::now());
  SnapshotStore::save(stored);
  auto before = std::filesystem::last_write_time(*SnapshotStore::fileURL());
  for (auto _ : state) benchmark::DoNotOptimize(refresher->refresh());
  // Shows 0 when the file's modification time is the same after all passes, and 1 when it has
  // changed.
  state.counters["written"] = std::filesystem::last_write_time(*SnapshotStore::fileURL()) != before;
}
BENCHMARK(BM_RefreshPassNothingDue)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
