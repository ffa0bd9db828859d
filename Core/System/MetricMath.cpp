/*
 * Turns raw samples into the figures of a reading: tick and byte counters become loads and rates
 * by comparing two snapshots, sensor lists become maxima and means, and connect times become
 * latency and jitter. The functions keep no state, so the caller holds on to the previous
 * snapshot. A separate check tells whether a text could pass as an IP address.
 */
#include "Core/System/MetricMath.h"

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<CPULoad> CPUMath::load(const std::vector<CPUTicks>& previous,
                                     const std::vector<CPUTicks>& current) {
  // Cores are paired by index, so the two lists must be of equal length.
  if (previous.size() != current.size() || current.empty()) return std::nullopt;
  CPULoad load;
  load.perCore.reserve(current.size());
  double totalUser = 0, totalSystem = 0, totalTicks = 0;
  for (size_t i = 0; i < current.size(); ++i) {
    const CPUTicks& before = previous[i];
    const CPUTicks& now = current[i];
    // Unsigned 32-bit subtraction is modulo 2^32, which is what a wrapped counter needs.
    double user = static_cast<uint32_t>(now.user - before.user) +
                  static_cast<double>(static_cast<uint32_t>(now.nice - before.nice));
    double system = static_cast<uint32_t>(now.system - before.system);
    double ticks = static_cast<uint32_t>(now.idle - before.idle) + user + system;
    // A core without elapsed ticks still gets an entry, 0, so perCore stays aligned with the input
    // lists.
    load.perCore.push_back(ticks > 0 ? (user + system) / ticks : 0.0);
    totalUser += user;
    totalSystem += system;
    totalTicks += ticks;
  }
  if (!(totalTicks > 0)) return std::nullopt;
  // Overall shares are weighted by ticks: cores with user 30, system 10, idle 60 and 0, 0, 100
  // give perCore 0.4 and 0, user 30/200 = 0.15 and system 0.05.
  load.user = totalUser / totalTicks;
  load.system = totalSystem / totalTicks;
  return load;
}

double RateMath::rate(const CounterMap& previous, const CounterMap& current, double interval) {
  if (!(interval > 0)) return 0;
  uint64_t sum = 0;  // wraps rather than failing
  for (const auto& [key, counter] : current) {
    auto before = previous.find(key);
    // A counter that went backwards would wrap to a huge difference. From a=1000, b=500 to a=5000,
    // b=100, c=900 in 2 seconds, only a counts: 4000 / 2 = 2000.
    if (before == previous.end() || counter < before->second) continue;
    sum += counter - before->second;
  }
  return static_cast<double>(sum) / interval;
}

namespace {

bool isValidTemperature(double celsius) { return celsius >= 1 && celsius <= 130; }

struct Aggregate {
  double maximum = 0, sum = 0;
  int count = 0;
  void add(double value) {
    maximum = count == 0 ? value : std::max(maximum, value);
    sum += value;
    ++count;
  }
  std::optional<double> max() const { return count ? std::optional(maximum) : std::nullopt; }
  std::optional<double> mean() const { return count ? std::optional(sum / count) : std::nullopt; }
};

template <class Match>
Aggregate collect(const std::vector<SensorReading>& readings, Match match) {
  Aggregate aggregate;
  for (const SensorReading& reading : readings)
    if (isValidTemperature(reading.celsius) && match(reading.name)) aggregate.add(reading.celsius);
  return aggregate;
}

bool containsBatteryAnyCase(std::string_view name) {
  constexpr std::string_view word = "battery";
  // Only the sensor name's letters are lowered, so the search word itself must be lower case.
  auto it = std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return it != name.end();
}

}  // namespace

Temperatures TemperatureMath::temperatures(const std::vector<SensorReading>& smc,
                                           const std::vector<SensorReading>& hid) {
  Aggregate processor = collect(smc, [](std::string_view n) { return n.starts_with("Tp"); });
  // The hid sensors stand in only when no valid Tp reading exists; the two sources are never mixed
  // in one mean.
  if (processor.count == 0)
    processor = collect(hid, [](std::string_view n) { return n.find("tdie") != n.npos; });
  Aggregate graphics = collect(smc, [](std::string_view n) { return n.starts_with("Tg"); });
  Aggregate storage = collect(hid, [](std::string_view n) { return n.starts_with("NAND"); });
  Aggregate battery = collect(hid, containsBatteryAnyCase);
  return Temperatures{processor.max(), processor.mean(), graphics.max(), storage.max(),
                      battery.mean()};
}

std::optional<LatencyMath::Summary> LatencyMath::summary(const std::vector<double>& samples) {
  if (samples.empty()) return std::nullopt;
  double sum = 0;
  for (double sample : samples) sum += sample;
  double jitter = 0;
  // Samples 10, 14, 12 give a mean of 12 and a jitter of (4 + 2) / 2 = 3; a single sample keeps
  // jitter 0.
  for (size_t i = 1; i < samples.size(); ++i) jitter += std::fabs(samples[i] - samples[i - 1]);
  if (samples.size() > 1) jitter /= static_cast<double>(samples.size() - 1);
  return Summary{sum / static_cast<double>(samples.size()), jitter};
}

bool LatencyMath::isPlausibleIPAddress(std::string_view text) {
  if (text.empty()) return false;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      bool ok = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
                (byte >= 'A' && byte <= 'F') || byte == '.' || byte == ':';
      if (!ok) return false;
      ++i;
    } else {
      // Full-width digits and letters A-F/a-f: U+FF10…FF19, FF21…FF26, FF41…FF46 (EF BC/BD xx).
      if (byte != 0xEF || i + 2 >= text.size()) return false;
      auto b1 = static_cast<unsigned char>(text[i + 1]);
      auto b2 = static_cast<unsigned char>(text[i + 2]);
      // EF BC 91 gives F000 + F00 + 11 = FF11, the full-width digit 1; the next line rejects bytes
      // that are not continuation bytes.
      unsigned codePoint = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
      bool ok = (codePoint >= 0xFF10 && codePoint <= 0xFF19) ||
                (codePoint >= 0xFF21 && codePoint <= 0xFF26) ||
                (codePoint >= 0xFF41 && codePoint <= 0xFF46);
      if (!ok) return false;
      i += 3;
    }
    // Counts characters, not bytes, so a three-byte full-width digit weighs as one.
    if (++characters > 45) return false;
  }
  return true;
}

}  // namespace vesk
