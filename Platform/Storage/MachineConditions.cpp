/*
 * Takes one snapshot of load, memory pressure, heat, online processors and power profile from libc
 * and from pseudo-files under the given roots. Each pseudo-file is read into a small record that
 * keeps a missing file apart from one that could not be read, and the memory and thermal readers
 * rest on that difference to tell calm from unknown. Nothing is kept between readings.
 */
#include "Platform/Storage/MachineConditions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "Platform/System/KernelFiles.h"
#include "Platform/System/MemoryReader.h"

namespace vesk {
namespace {

// A pseudo-file and how reading it went.
struct Source {
  enum class State { absent, failed, read } state = State::absent;
  std::string text;
  int error = 0;
};

Source readSource(const std::filesystem::path& path) {
  Source source;
  // O_NONBLOCK keeps the open from waiting should the path be a FIFO, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Only ENOENT counts as absent; a refusal such as EACCES is a failure.
    source.state = errno == ENOENT ? Source::State::absent : Source::State::failed;
    source.error = errno;
    return source;
  }
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      source.state = Source::State::failed;
      source.error = errno;
      break;
    }
    if (count == 0) {
      source.state = Source::State::read;
      break;
    }
    source.text.append(buffer, static_cast<size_t>(count));
    // Text past 64 KiB counts as failed with the error left at 0, so zoneState takes it for
    // unknown and not for a sleeping device.
    if (source.text.size() > 64 * 1024) {
      source.state = Source::State::failed;
      break;
    }
  }
  ::close(fd);
  return source;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// How far one zone is: the highest trip point its temperature has reached.
// -1: unknown; -2: the zone has nothing to say now (disabled, or its device is powered down).
int zoneState(const std::filesystem::path& zone) {
  Source mode = readSource(zone / "mode");
  if (mode.state == Source::State::read && firstLine(mode.text) == "disabled") return -2;
  Source temp = readSource(zone / "temp");
  if (temp.state == Source::State::absent) return -2;
  // Drivers answer ENODATA or EAGAIN while their device sleeps (a Wi-Fi card that is off).
  if (temp.state == Source::State::failed && (temp.error == ENODATA || temp.error == EAGAIN)) return -2;
  if (temp.state == Source::State::failed) return -1;
  auto celsius = KernelFiles::parseSigned(firstLine(temp.text));
  if (!celsius) return -1;
  int state = 0;
  // The first number without a type file ends the search. A zone at 85000 with a passive point at
  // 80000 and a critical one at 100000 gives 2.
  for (int trip = 0;; ++trip) {
    const std::string prefix = "trip_point_" + std::to_string(trip) + "_";
    Source type = readSource(zone / (prefix + "type"));
    if (type.state == Source::State::absent) break;
    Source limit = readSource(zone / (prefix + "temp"));
    if (type.state != Source::State::read || limit.state != Source::State::read) return -1;
    auto limitValue = KernelFiles::parseSigned(firstLine(limit.text));
    if (!limitValue) return -1;
    // A trip point at or below zero is unused.
    if (*limitValue <= 0 || *celsius < *limitValue) continue;
    const std::string kind = firstLine(type.text);
    if (kind == "critical") state = std::max(state, 3);
    else if (kind == "hot" || kind == "passive") state = std::max(state, 2);
    else if (kind == "active") state = std::max(state, 1);
  }
  return state;
}

}  // namespace

int MachineConditions::readMemoryLevel(const std::filesystem::path& procRoot) {
  Source psi = readSource(procRoot / "pressure" / "memory");
  // No pressure file means normal; text that does not parse ends up as 0, like a failed read.
  if (psi.state == Source::State::absent) return 1;
  if (psi.state == Source::State::failed) return 0;
  return MemoryReader::parsePressure(psi.text).value_or(0);
}

int MachineConditions::readThermalState(const std::filesystem::path& sysRoot) {
  const std::filesystem::path thermal = sysRoot / "class" / "thermal";
  int state = 0;
  for (const std::string& name : KernelFiles::list(thermal)) {
    if (!name.starts_with("thermal_zone")) continue;
    const int zone = zoneState(thermal / name);
    // One unknown zone makes the whole answer unknown, whatever the others said. A zone's -2
    // simply loses to the starting 0 in the max below.
    if (zone == -1) return -1;
    state = std::max(state, zone);
  }
  return state;
}

MachineConditions MachineConditions::read(const std::filesystem::path& procRoot,
                                          const std::filesystem::path& sysRoot) {
  MachineConditions conditions;
  double load[1] = {0};
  // getloadavg returns -1 when it cannot tell the load, so loadValues decides whether
  // oneMinuteLoad means anything.
  conditions.loadValues = ::getloadavg(load, 1);
  conditions.oneMinuteLoad = load[0];
  conditions.memoryLevel = readMemoryLevel(procRoot);
  conditions.thermalState = readThermalState(sysRoot);
  conditions.activeProcessors = ::sysconf(_SC_NPROCESSORS_ONLN);
  Source profile = readSource(sysRoot / "firmware" / "acpi" / "platform_profile");
  conditions.lowPower = profile.state == Source::State::read && firstLine(profile.text) == "low-power";
  return conditions;
}

}  // namespace vesk
