#pragma once
#include <string>
#include <string_view>

namespace vesk {

// Log of one component: journald with the app's subsystem and this category, stderr when no
// journal is reachable. Wrap user data (paths, ids, e-mail addresses) in Log::secret() so it
// is redacted unless VESK_LOG_PRIVATE=1 is set for debugging; never pass tokens at all.
class Log {
 public:
  explicit Log(std::string category);

  void debug(std::string_view message) const;
  void info(std::string_view message) const;
  void notice(std::string_view message) const;
  void error(std::string_view message) const;

  static std::string secret(std::string_view value);
  // Programs whose standard error belongs to someone else (vesk-hook runs inside the agents)
  // turn the stderr fallback off; VESK_LOG_STDERR=1 still forces it, for debugging and tests.
  static void setStderrFallback(bool enabled);
  const std::string& category() const { return category_; }

 private:
  void write(int priority, std::string_view message) const;
  std::string category_;
};

}  // namespace vesk
