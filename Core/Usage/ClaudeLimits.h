#pragma once
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Platform/Dates.h"

namespace vesk {

// The limit windows of one Claude account at one moment: what vesk-hook reads from Claude
// Code's status line and stores in claude-limits.json, and what the /usage answer parses to.
struct ClaudeLimits {
  struct Window {
    double usedPercent = 0;  // both writers keep it within 0…100
    std::optional<Dates::Date> resetsAt;
    bool operator==(const Window&) const = default;
  };

  std::optional<Window> fiveHour;
  std::optional<Window> sevenDay;
  // 7-day windows of one model each, by model key (ASCII letters, digits, "_").
  std::optional<std::map<std::string, Window>> models;
  Dates::Date capturedAt;

  bool operator==(const ClaudeLimits&) const = default;
};

// JSON form of claude-limits.json: "fiveHour", "sevenDay", "models" (left out when absent) and
// "capturedAt"; windows hold "usedPercent" and optional "resetsAt". Dates are seconds since
// 1970 with fractions. Decoding throws on a missing required key or a wrong type.
void to_json(nlohmann::json& json, const ClaudeLimits::Window& window);
void from_json(const nlohmann::json& json, ClaudeLimits::Window& window);
void to_json(nlohmann::json& json, const ClaudeLimits& limits);
void from_json(const nlohmann::json& json, ClaudeLimits& limits);

namespace ClaudeLimitsStore {

inline constexpr const char* kFileName = "claude-limits.json";
// The distributed notification vesk-hook posts after it stored changed windows.
inline constexpr const char* kChangedNotification = "app.halvendrik.Vesk.claudeLimitsChanged";

// <shared container>/claude-limits.json; none when the container cannot be had.
std::optional<std::filesystem::path> fileURL();

// The stored limits; none when the file is missing, unreadable or does not decode.
std::optional<ClaudeLimits> load();
// Replaces the file without a sync: vesk-hook rewrites it at every change, and a reading lost in
// a power cut comes back with the next status line. Throws std::filesystem::filesystem_error
// without a container and std::system_error when the write fails.
void save(const ClaudeLimits& limits);

}  // namespace ClaudeLimitsStore

}  // namespace vesk
