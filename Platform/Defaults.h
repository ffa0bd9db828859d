#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vesk {

// A key-value store kept in one JSON object file, read on every access and written whole
// and atomically (mode 0600), so other processes reading it see either version. Writers in
// several processes are serialised with an advisory lock on a sibling ".lock" file.
class Defaults {
 public:
  explicit Defaults(std::filesystem::path file);

  // The app's own settings and the suite shared with vesk-widgets and vesk-hook.
  static Defaults& standard();
  static Defaults& shared();

  std::optional<nlohmann::json> value(const std::string& key) const;
  std::optional<bool> boolValue(const std::string& key) const;
  std::optional<double> doubleValue(const std::string& key) const;
  std::optional<long long> integerValue(const std::string& key) const;
  std::optional<std::string> stringValue(const std::string& key) const;

  // Throw std::system_error when the file cannot be written; the stored value is then unchanged.
  void set(const std::string& key, const nlohmann::json& value);
  void remove(const std::string& key);

  // The whole object (an empty one when the file is missing or damaged).
  nlohmann::json snapshot() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  template <class Change>
  void update(Change change);
  std::filesystem::path file_;
};

}  // namespace vesk
