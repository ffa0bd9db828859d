#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/LoginItem.h"

namespace vesk {

// The login item of freedesktop sessions: an XDG autostart entry in the user's autostart folder.
class AutostartEntry final : public LoginItem {
 public:
  explicit AutostartEntry(std::filesystem::path entryFile);
  // $XDG_CONFIG_HOME/autostart/app.halvendrik.Vesk.desktop
  static std::shared_ptr<AutostartEntry> forThisMachine();

  // The entry's text for `executable` (the path quoted as the desktop-entry spec requires).
  static std::string entryText(const std::filesystem::path& executable);
  const std::filesystem::path& entryFile() const { return entryFile_; }

  bool isAvailable() const override;
  bool isEnabled() const override;
  void registerExecutable(const std::filesystem::path& executable) override;
  void unregister() override;

 private:
  std::filesystem::path entryFile_;
};

}  // namespace vesk
