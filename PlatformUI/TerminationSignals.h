#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vesk {

// SIGTERM, SIGINT and SIGHUP reach `received` on the main thread through the event loop
// (systemd and logind end a session's processes with SIGTERM followed by SIGHUP), so the
// program decides how to end instead of dying inside a file operation. One at a time; while it
// exists the signals do not end the process by themselves, and destroying it gives them their
// default action back.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(std::function<void()> received, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  std::function<void()> received_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vesk
