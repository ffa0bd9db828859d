/*
 * Collects ended children from the event loop: a process descriptor turns readable when its
 * process ends, which fires a notifier that reaps the child, closes the descriptor and deletes
 * itself.
 */
#include "PlatformUI/ChildReaper.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "Platform/Log.h"

namespace vesk::ChildReaper {

void reapWhenDone(pid_t pid) {
  if (pid <= 0) return;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Gone already, or a kernel without process descriptors: take it if it ended.
    const int error = errno;
    ::waitpid(pid, nullptr, WNOHANG);
    // ESRCH means there was no process left to watch, which needs no notice.
    if (error != ESRCH) Log("process").notice("A started program cannot be watched for its end");
    return;
  }
  auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd] {
    // Switched off before the descriptor is closed, so the event loop does not poll a closed or
    // reused number.
    notifier->setEnabled(false);
    while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    notifier->deleteLater();
  });
}

}  // namespace vesk::ChildReaper
