#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "Platform/DesktopEntries.h"

namespace vesk {

// Opens URLs and applications the freedesktop way. URLs go to xdg-open, the desktop's own
// opener, which follows the same mimeapps.list files as applicationFor(); a link whose scheme
// has no handler is refused here with a message instead of an opener error dialog.
// Applications start from their desktop entry's Exec line. Programs are started detached and
// directly, never through a shell.
class Workspace {
 public:
  // Starts `program` with `arguments`, detached; false when it could not be started.
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

  struct Result {
    bool ok = false;
    QString message;  // why it failed, for the log
    explicit operator bool() const { return ok; }
  };

  explicit Workspace(DesktopEntries::Directories directories = DesktopEntries::Directories::fromEnvironment(),
                     Launcher launcher = startDetached);
  static Workspace& shared();
  static bool startDetached(const QString& program, const QStringList& arguments);

  // The application that opens links of the URL's scheme; none when no application is set up.
  std::optional<DesktopEntry> applicationFor(const QUrl& url) const;
  Result open(const QUrl& url) const;
  Result openApplication(const DesktopEntry& application) const;

 private:
  DesktopEntries::Directories directories_;
  Launcher launcher_;
};

}  // namespace vesk
