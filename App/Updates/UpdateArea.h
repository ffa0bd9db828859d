#pragma once
#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "Core/Updates/UpdateDecision.h"

class QWidget;

namespace vesk {

class ReleaseNotesStore;
class UpdateModel;
class WhatsNew;

// What the overview shows of updates: the required view, the banner of an available release
// and the one-time what's-new banner. The overview picks the section by the decision's kind
// and asks here for the widgets; changed() says they should be made again.
class UpdateArea : public QObject {
  Q_OBJECT
 public:
  UpdateArea(UpdateModel& model, WhatsNew& whatsNew, ReleaseNotesStore& releaseNotes,
             std::function<std::string()> locale, QObject* parent = nullptr);

  // A what's-new notice is pending.
  bool showsWhatsNew() const;
  // The what's-new notice's text for the locale; none while unknown.
  std::optional<std::string> whatsNewNotes() const;

  QWidget* makeRequiredView() const;
  // None unless the decision names a release.
  QWidget* makeBanner() const;
  // None without a pending notice. Without notes it loads the release notes once, which
  // brings the text through changed().
  QWidget* makeWhatsNewBanner();

 signals:
  // The decision's release, the pending notice or its notes changed.
  void changed();

 private:
  UpdateModel& model_;
  WhatsNew& whatsNew_;
  ReleaseNotesStore& releaseNotes_;
  std::function<std::string()> locale_;
  UpdateDecision decision_;
  bool askedForNotes_ = false;
};

}  // namespace vesk
