#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "PlatformUI/ApplicationCatalog.h"

namespace vesk {

// Opens URLs and applications the freedesktop way. URLs go to xdg-open, the desktop's own
// opener, which follows the same mimeapps.list files as the application catalog; a link whose
// scheme has no handler is refused here with a message instead of an opener error dialog (until
// the catalog has been read, the opener decides). Applications start from their desktop entry's
// Exec line. Programs are started detached and directly, never through a shell.
class Workspace {
 public:
  // Starts `program` with `arguments`, detached; false when it could not be started.
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

  struct Dependencies {
    std::shared_ptr<ApplicationCatalog> applications;
    Launcher launcher;
  };
  // This desktop's applications and programs started from the home folder.
  static Dependencies forThisMachine(std::shared_ptr<ApplicationCatalog> applications);

  struct Result {
    bool ok = false;
    QString message;  // why it failed, for the log
    explicit operator bool() const { return ok; }
  };

  explicit Workspace(Dependencies dependencies);
  // Looks `program` up along $PATH unless it names a path and starts it in the home folder, in
  // a session of its own; the child is reaped when it ends.
  static bool startDetached(const QString& program, const QStringList& arguments);

  // The application that opens links of the URL's scheme; none when no application is set up.
  std::optional<DesktopEntry> applicationFor(const QUrl& url) const;
  Result open(const QUrl& url) const;
  Result openApplication(const DesktopEntry& application) const;
  const ApplicationCatalog& applications() const { return *dependencies_.applications; }

 private:
  Dependencies dependencies_;
};

}  // namespace vesk
