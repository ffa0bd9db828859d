#pragma once
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vesk::test {

// Sets (a value) or unsets (none) variables of the process environment for a test and puts
// the earlier values back when it ends.
class EnvironmentVariables {
 public:
  EnvironmentVariables() = default;
  ~EnvironmentVariables() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }
  EnvironmentVariables(const EnvironmentVariables&) = delete;
  EnvironmentVariables& operator=(const EnvironmentVariables&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* earlier = std::getenv(name.c_str());
      saved_[name] = earlier ? std::optional<std::string>(earlier) : std::nullopt;
    }
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vesk::test
