/*
 * Decides whether a quit goes ahead at once, is refused or waits. Both kinds of request look at
 * the same count of running file operations, and an accepted one ends in quitNow, which raises
 * quitting_ so that the Quit event it causes gets through the event filter. deadline_ doubles as
 * the mark of a wait in progress, and poll_ holds the next check.
 */
#include "App/QuitPath.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

#include "Core/Cleanup/MoveLock.h"
#include "Platform/Log.h"
#include "PlatformUI/LocalizedText.h"

namespace vesk {
namespace {

const Log& quitLog() {
  static const Log log("app");
  return log;
}


}  // namespace

QuitPath::Dependencies QuitPath::Dependencies::forThisMachine(Scheduler& scheduler,
                                                              std::shared_ptr<const MoveLock> moveLock,
                                                              std::function<bool()> windowMoving) {
  Dependencies deps;
  // Callers only ask whether this is zero: two reservations plus a busy window give 3, which
  // blocks a quit just as 1 does.
  deps.fileOperations = [moveLock = std::move(moveLock), windowMoving = std::move(windowMoving)] {
    return moveLock->mutationCount() + (windowMoving && windowMoving() ? 1 : 0);
  };
  // Shown without a nested event loop: the answer is "not now" whatever the user clicks, and a
  // second Quit brings the open alert forward instead of stacking another.
  deps.showBusyAlert = [open = std::make_shared<QPointer<QMessageBox>>()] {
    // WA_DeleteOnClose deletes the closed alert and the QPointer turns null, so the next refusal
    // builds a new one.
    if (!*open) {
      auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vesk"),
                                    localizedText("A file operation is still in progress"));
      alert->setInformativeText(localizedText("Wait for the operation to finish before quitting Vesk."));
      alert->addButton(localizedText("OK"), QMessageBox::AcceptRole);
      alert->setWindowModality(Qt::ApplicationModal);
      alert->setAttribute(Qt::WA_DeleteOnClose);
      *open = alert;
    }
    (*open)->show();
    (*open)->raise();
    (*open)->activateWindow();
  };
  deps.quit = [] { QCoreApplication::quit(); };
  deps.scheduler = &scheduler;
  return deps;
}

QuitPath::QuitPath(Dependencies dependencies, QObject* parent) : QObject(parent), deps_(std::move(dependencies)) {}

QuitPath::~QuitPath() = default;

bool QuitPath::shouldTerminate() {
  if (deps_.fileOperations() == 0) return true;
  quitLog().notice("Quit refused: a file operation is still in progress");
  deps_.showBusyAlert();
  return false;
}

void QuitPath::request(Request request) {
  if (quitting_) return;
  if (request == Request::user) {
    if (shouldTerminate()) quitNow();
    return;
  }
  if (deps_.fileOperations() == 0) return quitNow();
  // A second unattended request must not push the deadline back, so the first one's wait simply
  // goes on.
  if (isWaiting()) return;
  quitLog().notice("Quitting once the running file operation has finished");
  deadline_ = deps_.scheduler->clock().continuous() + kMoveWait;
  waitForMoves();
}

void QuitPath::waitForMoves() {
  poll_ = deps_.scheduler->schedule(kPollInterval, Scheduler::Duration::zero(), [this] {
    if (deps_.fileOperations() == 0) return quitNow();
    if (deps_.scheduler->clock().continuous() >= *deadline_) {
      quitLog().error("Quitting while a file operation still runs; it stops after its current item");
      return quitNow();
    }
    // Each check arms the next one; deadline_ was set once in request, so this does not lengthen
    // the wait.
    waitForMoves();
  });
}

void QuitPath::quitNow() {
  // Set before deps_.quit(), or the filter would swallow our own Quit event and ask again.
  quitting_ = true;
  poll_.reset();
  deadline_.reset();
  deps_.quit();
}

void QuitPath::interceptApplicationQuit(QCoreApplication& app) { app.installEventFilter(this); }

bool QuitPath::eventFilter(QObject* watched, QEvent* event) {
  // Our own quit passes; any other is asked for first.
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || quitting_)
    return QObject::eventFilter(watched, event);
  // The event is swallowed even when no move runs, since request then starts a quit of its own.
  request(Request::unattended);
  return true;
}

}  // namespace vesk
