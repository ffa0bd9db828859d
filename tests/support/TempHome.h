#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vesk::test {

// Points HOME and every XDG_* variable at a fresh temporary folder for the life of the
// object and restores the previous values afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes `text` to `path`, creating parent folders.
void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

}  // namespace vesk::test
