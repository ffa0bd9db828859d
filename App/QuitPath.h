#pragma once
#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "PlatformUI/Scheduler.h"

class QCoreApplication;

namespace vesk {

class MoveLock;

// The one way the app ends. Every quit asks the quit guard, which looks at the app's move
// lock: while a cleanup or removal move holds a reservation, a quit the user asked for
// (the overview's Quit, the updater's relaunch) is refused with an alert and the user quits
// again later; a quit nobody can be asked about (a termination signal, the end of the desktop
// session) waits for the move to finish, at most kMoveWait, and then quits. Main thread only.
class QuitPath : public QObject {
  Q_OBJECT
 public:
  enum class Request {
    user,        // the overview's Quit, the updater's relaunch
    unattended,  // SIGTERM, SIGINT, SIGHUP, the session manager ending the session
  };

  struct Dependencies {
    std::function<std::size_t()> fileOperations;  // live reservations of the move lock
    std::function<void()> showBusyAlert;          // the guard's alert; shows it and returns
    std::function<void()> quit;                   // ends the event loop
    Scheduler* scheduler = nullptr;               // the waits of an unattended quit

    // The app's move lock, an application-modal alert and the Qt event loop.
    // `windowMoving` adds the windows' own work around their moves, which the lock does not
    // see: the cleanup window's open-files check before the lock is taken, a cloud drive's
    // download removal, the uninstaller's checks before and after its moves.
    static Dependencies forThisMachine(Scheduler& scheduler, std::shared_ptr<const MoveLock> moveLock,
                                       std::function<bool()> windowMoving = {});
  };

  // Long enough for a move's current item, short of the 90 s after which systemd and session
  // managers kill what is left; a move still running then is stopped by the quit itself.
  static constexpr std::chrono::seconds kMoveWait{30};
  static constexpr std::chrono::milliseconds kPollInterval{100};

  explicit QuitPath(Dependencies dependencies, QObject* parent = nullptr);
  ~QuitPath() override;

  void request(Request request);
  // The quit guard: true while no move runs; otherwise shows the alert and answers false.
  bool shouldTerminate();
  // Every Quit event the application gets from elsewhere (the X session manager's end of the
  // session arrives as one) becomes an unattended request.
  void interceptApplicationQuit(QCoreApplication& app);

  // An unattended quit waits for a move.
  bool isWaiting() const { return deadline_.has_value(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void waitForMoves();
  void quitNow();

  Dependencies deps_;
  std::optional<Clock::Instant> deadline_;
  std::unique_ptr<Scheduler::Timer> poll_;
  bool quitting_ = false;
};

}  // namespace vesk
