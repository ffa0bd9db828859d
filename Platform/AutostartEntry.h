#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/LoginItem.h"

namespace vesk {

// The login item of freedesktop sessions: an XDG autostart entry in the user's autostart folder.
// What an autostart entry says about the program it starts.
struct AutostartProgram {
  std::string name = "Vesk";
  std::string comment = "Watch your machine, AI usage limits and agent sessions from the tray";
  std::vector<std::string> arguments;  // after the executable
};

class AutostartEntry final : public LoginItem {
 public:
  using Program = AutostartProgram;

  explicit AutostartEntry(std::filesystem::path entryFile, Program program = {});
  // $XDG_CONFIG_HOME/autostart/app.halvendrik.Vesk.desktop
  static std::shared_ptr<AutostartEntry> forThisMachine();
  // $XDG_CONFIG_HOME/autostart/app.halvendrik.Vesk.Widgets.desktop, starting the widget host
  // with "--autostart".
  static std::shared_ptr<AutostartEntry> forWidgetHost();

  // The entry's text for `executable` (the path and each argument quoted as the desktop-entry
  // spec requires).
  static std::string entryText(const std::filesystem::path& executable, const Program& program = {});
  const std::filesystem::path& entryFile() const { return entryFile_; }

  bool isAvailable() const override;
  bool isEnabled() const override;
  void registerExecutable(const std::filesystem::path& executable) override;
  void unregister() override;

 private:
  std::filesystem::path entryFile_;
  Program program_;
};

}  // namespace vesk
