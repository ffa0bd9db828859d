#pragma once

namespace vesk {

// The watchdog's verdict on the internet connection.
struct ConnectionState {
  enum class Kind { online, degraded, offline };

  Kind kind = Kind::online;
  double latency = 0;    // ms; meaningful for degraded only
  double jitter = 0;     // ms; meaningful for degraded only
  bool hasLink = false;  // offline only: a link exists but the internet is unreachable

  static ConnectionState online() { return {}; }
  static ConnectionState degraded(double latency, double jitter) { return {Kind::degraded, latency, jitter, false}; }
  static ConnectionState offline(bool hasLink) { return {Kind::offline, 0, 0, hasLink}; }

  bool isOnline() const { return kind == Kind::online; }
  bool isDegraded() const { return kind == Kind::degraded; }
  bool isOffline() const { return kind == Kind::offline; }

  // Equal by case and by that case's values.
  bool operator==(const ConnectionState& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
      case Kind::online: return true;
      case Kind::degraded: return latency == other.latency && jitter == other.jitter;
      case Kind::offline: return hasLink == other.hasLink;
    }
    return false;
  }
};

}  // namespace vesk
