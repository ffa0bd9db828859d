#pragma once
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Updates/ReleaseNote.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Observable.h"

namespace vesk {

class HTTPTransport;

// The list of published release notes, loaded on demand (the views ask, never a timer), with
// the last good copy, a loading flag and the message of the last failed load. A load never
// empties a list loaded before. Main thread only; the request runs on a worker.
class ReleaseNotesStore : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kTimeout{15};
  static constexpr std::size_t kMaxBytes = 4u << 20;

  // `url` is UpdateConfiguration::releaseNotesURL of the cloud service.
  ReleaseNotesStore(std::shared_ptr<HTTPTransport> transport, std::string url, QObject* parent = nullptr);

  // Returns at once while a load runs. Every outcome lands in the fields and the log.
  void load();

  const std::vector<ReleaseNote>& releases() const { return releases_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& error() const { return error_; }

 signals:
  void releasesChanged();
  void loadingChanged();
  void errorChanged();

 private:
  std::shared_ptr<HTTPTransport> transport_;
  std::string url_;
  Observable<std::vector<ReleaseNote>> releases_;
  Observable<bool> isLoading_;
  Observable<std::optional<std::string>> error_;
  BackgroundWork work_{"app.halvendrik.Vesk.release-notes"};
};

}  // namespace vesk
