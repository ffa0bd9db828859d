#pragma once
#include <QDBusConnection>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

#include "PlatformUI/FileRevealer.h"
#include "PlatformUI/Workspace.h"

namespace vesk {

// Shows items through org.freedesktop.FileManager1.ShowItems on the session bus (the file
// managers of the common desktops own that name or are started for it by D-Bus activation),
// with the item's file: URL and an empty startup id. When no file manager takes it (no bus, no
// such service, an error or no answer in time) the item's folder goes to xdg-open instead,
// started directly, never through a shell.
class DesktopFileRevealer final : public QObject, public FileRevealer {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.freedesktop.FileManager1";
  static constexpr const char* kPath = "/org/freedesktop/FileManager1";
  // Long enough for a file manager that D-Bus activation has to start first.
  static constexpr int kCallTimeoutMs = 10000;

  struct Dependencies {
    QDBusConnection bus;
    // Starts a program detached; false when it could not be started.
    Workspace::Launcher launcher;
    // Whether the desktop's opener (xdg-open) is installed.
    std::function<bool()> openerInstalled;
  };
  // The app's session bus connection and xdg-open along $PATH, started through
  // Workspace::startDetached.
  static Dependencies forThisMachine();

  explicit DesktopFileRevealer(Dependencies dependencies, QObject* parent = nullptr);

  // The folder the fallback opens: the item's parent, a trailing "/" ignored; "/" for "/".
  static std::filesystem::path folderOf(const std::filesystem::path& item);

  bool isAvailable() const override;
  void reveal(const std::filesystem::path& item, Completion done) override;

 private:
  Outcome openFolder(const std::filesystem::path& item) const;

  Dependencies dependencies_;
};

}  // namespace vesk
