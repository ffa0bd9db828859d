#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Usage/UsageSnapshot.h"
#include "Core/WebsitesSnapshot/WebsitesSnapshot.h"
#include "PlatformUI/BackgroundWork.h"
#include "PlatformUI/Scheduler.h"
#include "Widget/WidgetAction.h"
#include "Widget/WidgetChooser.h"
#include "Widget/WidgetInstance.h"
#include "Widget/WidgetTimeline.h"

namespace vesk {
class Defaults;
class WidgetTimelineRunner;
class WidgetWindow;

// The desktop-widget host: keeps the widgets of its file on the desktop, builds their timelines
// off the main thread, shows each entry at its date, asks again as the timelines' reload
// policies say or when the app signals a reload, and runs the widgets' buttons. It ends when no
// widget is left and the chooser is closed.
class WidgetHost : public QObject {
 public:
  struct Dependencies {
    Scheduler* scheduler = nullptr;
    std::filesystem::path storeFile;
    // The shared defaults suite, or none when it cannot be had. Called off the main thread.
    std::function<Defaults*()> sharedSuite;
    // snapshot.json and websites.json; called off the main thread.
    std::function<std::optional<UsageSnapshot>()> loadSnapshot;
    std::function<std::optional<WebsitesSnapshot>()> loadWebsites;
    std::function<void(const Url&)> openLink;
    std::function<void()> quit;
    // The desktop's work area (the screen without its panels), where new widgets are placed.
    std::function<QRect()> workArea;
  };

  explicit WidgetHost(Dependencies dependencies, QObject* parent = nullptr);
  ~WidgetHost() override;

  // Reads the host file and puts its widgets on the desktop; with `showChooser`, or when there
  // is no widget and `quitWhenEmpty` is false, the chooser opens too. `ready` runs once the
  // widgets are placed.
  void start(bool showChooser, bool quitWhenEmpty, std::function<void()> ready = {});

  void showChooser();
  WidgetChooser* chooser() const { return chooser_; }

  // The app's reload signal: rebuild every widget of that kind ("AILimitsWidget", …).
  void reload(const std::string& kindName);
  void reloadAll();

  void addWidget(WidgetKind kind, WidgetFamily family);
  void removeWidget(const std::string& id);
  void setFamily(const std::string& id, WidgetFamily family);
  void setProvider(const std::string& id, ProviderOption provider);
  void setPosition(const std::string& id, WidgetPosition position);
  // What a widget's button or link asks for.
  void perform(const WidgetAction& action);

  const std::vector<WidgetInstance>& widgets() const { return widgets_; }
  WidgetWindow* window(const std::string& id) const;
  // Called after a widget drew a new entry (tests wait on it).
  void setOnEntryShown(std::function<void(const std::string& id)> callback) { onEntryShown_ = std::move(callback); }

 private:
  struct Shown {
    std::unique_ptr<WidgetWindow> window;
    std::unique_ptr<WidgetTimelineRunner> runner;
    WidgetTimeline timeline;
    BackgroundWork::Handle request;
  };

  void place(const WidgetInstance& widget);
  void rebuild(const std::string& id);
  void save();
  void quitIfIdle(bool chooserClosing = false);
  WidgetInstance* find(const std::string& id);

  Dependencies deps_;
  BackgroundWork files_;   // timelines, buttons and the host file, one at a time in order
  std::vector<WidgetInstance> widgets_;
  std::map<std::string, Shown> shown_;
  QPointer<WidgetChooser> chooser_;
  bool started_ = false;
  std::function<void(const std::string&)> onEntryShown_;
};

}  // namespace vesk
