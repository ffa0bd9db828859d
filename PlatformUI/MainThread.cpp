#include "PlatformUI/MainThread.h"

#include <QThread>

namespace vesk::MainThread {

bool isCurrent() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> task) {
  auto* app = QCoreApplication::instance();
  if (!app) return;  // no event loop any more (shutdown): nothing can run it
  // The application object lives as long as the loop, so queuing on it never dangles.
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace vesk::MainThread
