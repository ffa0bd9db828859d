/*
 * Sends each message to the first output that takes it: the journal socket, then the systemd
 * library, then standard error. The public methods differ just in the priority they hand to write,
 * which makes that choice. Whether the journal exists, whether stderr is forced and whether
 * private values are shown are each decided once, at first use, so changing those variables later
 * in the process has no effect.
 */
#include "Platform/Log.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Platform/JournalSocket.h"
#include "Platform/Paths.h"
#include "Platform/SystemdLibrary.h"

namespace vesk {
namespace {

// Relaxed access is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> stderrFallback{true};

bool stderrForced() {
  static const bool forced = [] {
    const char* value = std::getenv("VESK_LOG_STDERR");
    return value && std::strcmp(value, "1") == 0;
  }();
  return forced;
}

bool journalAvailable() {
  static const bool available = [] {
    // Forcing stderr makes the journal count as absent, which turns off both journal routes in
    // write.
    if (stderrForced()) return false;
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing out of a log call; it counts as
    // no journal.
    return std::filesystem::exists(JournalSocket::kPath, error);
  }();
  return available;
}

bool revealsPrivate() {
  static const bool reveal = [] {
    const char* value = std::getenv("VESK_LOG_PRIVATE");
    return value && std::strcmp(value, "1") == 0;
  }();
  return reveal;
}

const char* levelName(int priority) {
  switch (priority) {
    case LOG_DEBUG: return "debug";
    case LOG_INFO: return "info";
    case LOG_NOTICE: return "notice";
    default: return "error";
  }
}

}  // namespace

Log::Log(std::string category) : category_(std::move(category)) {}

void Log::debug(std::string_view message) const { write(LOG_DEBUG, message); }
void Log::info(std::string_view message) const { write(LOG_INFO, message); }
void Log::notice(std::string_view message) const { write(LOG_NOTICE, message); }
void Log::error(std::string_view message) const { write(LOG_ERR, message); }

void Log::setStderrFallback(bool enabled) { stderrFallback.store(enabled, std::memory_order_relaxed); }

std::string Log::secret(std::string_view value) {
  return revealsPrivate() ? std::string(value) : std::string("<private>");
}

void Log::write(int priority, std::string_view message) const {
  // The "%.*s" formats below take their length as an int, and they need one because a string_view
  // does not have to end in a null character.
  const int length = static_cast<int>(message.size());
  if (journalAvailable()) {
    const std::string priorityText = std::to_string(priority);
    if (JournalSocket::send({{"MESSAGE", message},
                             {"PRIORITY", priorityText},
                             {"SYSLOG_IDENTIFIER", "vesk"},
                             {"VESK_SUBSYSTEM", Paths::kBundleId},
                             {"VESK_CATEGORY", category_}})) {
      return;
    }
  }
  // The library also copes with what a plain datagram cannot carry (a message too large).
  const SystemdLibrary::Functions* systemd = journalAvailable() ? SystemdLibrary::functions() : nullptr;
  if (systemd) {
    // Each format is followed by its own arguments and the null pointer ends the list, so a
    // further field must go before it.
    systemd->journalSend("MESSAGE=%.*s", length, message.data(), "PRIORITY=%i", priority,
                    "SYSLOG_IDENTIFIER=vesk", "VESK_SUBSYSTEM=%s", Paths::kBundleId,
                    "VESK_CATEGORY=%s", category_.c_str(), nullptr);
    return;
  }
  if (!stderrFallback.load(std::memory_order_relaxed) && !stderrForced()) return;
  // This filter applies to stderr alone, as debug messages have already been offered to the
  // journal. Any value of VESK_LOG_DEBUG lets them through, even an empty one.
  if (priority == LOG_DEBUG && !std::getenv("VESK_LOG_DEBUG")) return;
  std::fprintf(stderr, "[%s:%s] %s: %.*s\n", Paths::kBundleId, category_.c_str(), levelName(priority),
               length, message.data());
}

}  // namespace vesk
