// Start-up cost of vesk-hook on its two hot paths, side by side with /bin/true on the same
// input: Claude Code runs the status line several times a second and a hook on every event.
// Each benchmark reports the median wall time of one run of each and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

// The Stop path reads the transcript's tail for its title: 360 kB (360,000 bytes, within one line's
// length of it), as docs/speed.md states.
constexpr std::size_t kTranscriptBytes = 360'000;

// A private HOME and XDG folders for every run, so the benchmark never touches the real ones.
struct Sandbox {
  fs::path root;
  fs::path statusLineInput, stopInput;

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "vesk-bench.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    const fs::path transcript = root / "home/.claude/projects/-work-proj/s-1.jsonl";
    fs::create_directories(transcript.parent_path());
    // A working session's transcript: a title, then conversation up to kTranscriptBytes.
    std::string lines = "{\"type\":\"custom-title\",\"customTitle\":\"Bench session\"}\n";
    while (lines.size() < kTranscriptBytes) {
      lines += R"({"type":"assistant","sessionId":"s-1","message":{"role":"assistant","content":[{"type":"text","text":")" +
               std::string(900, 'x') + "\"}]}}\n";
    }
    write(transcript, lines);
    statusLineInput = root / "statusline.json";
    write(statusLineInput,
          R"({"hook_event_name":"Status","session_id":"s-1","transcript_path":")" + transcript.string() +
              R"(","cwd":"/work/proj","model":{"id":"claude-opus-4-1","display_name":"Opus"},)"
              R"("workspace":{"current_dir":"/work/proj","project_dir":"/work/proj"},"version":"2.1.0",)"
              R"("output_style":{"name":"default"},"cost":{"total_cost_usd":0.01,"total_duration_ms":45000},)"
              R"("rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":4102444800},)"
              R"("seven_day":{"used_percentage":40,"resets_at":4102444800},"seven_day_opus":{"used_percentage":7}}})");
    stopInput = root / "stop.json";
    write(stopInput, R"({"session_id":"s-1","transcript_path":")" + transcript.string() +
                         R"(","cwd":"/work/proj","hook_event_name":"Stop","stop_hook_active":false})");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
};

Sandbox& sandbox() {
  static Sandbox instance;
  return instance;
}

// A dbus-daemon of the benchmark's own, so the "with a bus" runs post for real and never reach
// the desktop's bus; stopped when the program ends.
struct PrivateBus {
  pid_t pid = -1;
  std::string address;

  PrivateBus() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr};
    const int spawned = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c = 0;
    while (spawned == 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    if (spawned != 0) pid = -1;
  }
  ~PrivateBus() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// Points the session bus variables at `bus`, or removes them when there is none.
void useBus(const PrivateBus* bus) {
  unsetenv("XDG_RUNTIME_DIR");
  if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::string hookPath() {
  const char* override = std::getenv("VESK_HOOK");
  if (override) return override;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vesk-hook").string();
}

// One run: stdin from `input`, stdout to /dev/null; returns the wall time in microseconds.
double runOnce(const std::string& program, const std::vector<std::string>& arguments, const fs::path& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::micro>(elapsed).count();
}

double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

// Runs /bin/true and vesk-hook alternately on the same input, so load changes hit both alike.
void sideBySide(benchmark::State& state, const std::vector<std::string>& arguments, const fs::path& input) {
  const std::string hook = hookPath();
  runOnce(hook, arguments, input);  // warm-up; also stores the limits and the record
  std::vector<double> trueTimes, hookTimes;
  for (auto _ : state) {
    trueTimes.push_back(runOnce("/bin/true", {}, input));
    hookTimes.push_back(runOnce(hook, arguments, input));
  }
  state.counters["true_median_us"] = median(trueTimes);
  state.counters["hook_median_us"] = median(hookTimes);
  state.counters["ratio"] = median(hookTimes) / median(trueTimes);
}

void StatusLineUnchangedLimits(benchmark::State& state) {
  sideBySide(state, {"statusline"}, sandbox().statusLineInput);
}
void StopForExistingSession(benchmark::State& state) {
  useBus(nullptr);
  sideBySide(state, {"claude"}, sandbox().stopInput);
}
void StopForExistingSessionWithSessionBus(benchmark::State& state) {
  static PrivateBus bus;
  if (bus.address.empty()) {
    state.SkipWithError("dbus-daemon could not be started");
    return;
  }
  useBus(&bus);
  sideBySide(state, {"claude"}, sandbox().stopInput);
}

}  // namespace

BENCHMARK(StatusLineUnchangedLimits)->UseRealTime()->Iterations(1000);
BENCHMARK(StopForExistingSession)->UseRealTime()->Iterations(1000);
BENCHMARK(StopForExistingSessionWithSessionBus)->UseRealTime()->Iterations(1000);
