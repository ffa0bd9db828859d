/*
 * Keeps two views of the same widgets: widgets_ holds the records that are written to the host
 * file, and shown_ holds the window, runner and timeline for each id. place() joins the two, and
 * rebuild() carries a record through the worker to a timeline, which the runner then shows entry
 * by entry. File reads, saves, button actions and timeline builds share one ordered queue, so a
 * build queued after a button sees that button's changes. Edits change the record first, then save
 * it, then update the window and rebuild.
 */
#include "Widget/WidgetHost.h"

#include <algorithm>

#include "Platform/Defaults.h"
#include "Platform/Log.h"
#include "Widget/SessionsTimelineProvider.h"
#include "Widget/UsageTimelineProvider.h"
#include "Widget/WebsitesTimelineProvider.h"
#include "Widget/WidgetArrangement.h"
#include "Widget/WidgetChooser.h"
#include "Widget/WidgetHostStore.h"
#include "Widget/WidgetTimelineRunner.h"
#include "Widget/WidgetWindow.h"

namespace vesk {
namespace {

// Built on first use. C++ makes that initialization thread-safe, which matters because save() logs
// from the worker.
const Log& log() {
  static const Log instance("widgets");
  return instance;
}

}  // namespace

// The scheduler is dereferenced without a check, so it must be set, and it must outlive the queued
// work that holds a reference to its clock.
WidgetHost::WidgetHost(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), files_("app.halvendrik.Vesk.widgets") {}

WidgetHost::~WidgetHost() {
  // The chooser is created without a parent, so nothing else deletes it while it is open. Once it
  // has closed and deleted itself, the QPointer is null.
  if (chooser_) delete chooser_.data();
}

void WidgetHost::start(bool showChooser, bool quitWhenEmpty, std::function<void()> ready) {
  files_.run(
      this, [file = deps_.storeFile](std::stop_token) { return WidgetHostStore::load(file); },
      [this, showChooser, quitWhenEmpty, ready = std::move(ready)](std::vector<WidgetInstance> widgets) {
        widgets_ = std::move(widgets);
        // Set only after the stored list is in place; until then quitIfIdle() does nothing, so a
        // list that is empty because it is still loading cannot end the host.
        started_ = true;
        for (const auto& widget : widgets_) place(widget);
        if (showChooser || (widgets_.empty() && !quitWhenEmpty)) this->showChooser();
        if (ready) ready();
        // Ends the host when the file held no widgets and no chooser was opened above. It comes
        // after ready(), so the caller is told first in that case too.
        quitIfIdle();
      });
}

// The pointer leads into widgets_ and is valid only until a widget is added or removed.
WidgetInstance* WidgetHost::find(const std::string& id) {
  auto found = std::find_if(widgets_.begin(), widgets_.end(), [&](const WidgetInstance& w) { return w.id == id; });
  return found == widgets_.end() ? nullptr : &*found;
}

WidgetWindow* WidgetHost::window(const std::string& id) const {
  auto found = shown_.find(id);
  return found == shown_.end() ? nullptr : found->second.window.get();
}

void WidgetHost::place(const WidgetInstance& widget) {
  // The callbacks outlive this call, so they capture the id by value and look the widget up again
  // when they run.
  const std::string id = widget.id;
  WidgetWindow::Callbacks callbacks;
  callbacks.action = [this](const WidgetAction& action) { perform(action); };
  callbacks.moved = [this, id](WidgetPosition position) { setPosition(id, position); };
  callbacks.setFamily = [this, id](WidgetFamily family) { setFamily(id, family); };
  callbacks.setProvider = [this, id](ProviderOption provider) { setProvider(id, provider); };
  callbacks.remove = [this, id] { removeWidget(id); };
  callbacks.addWidget = [this] { showChooser(); };
  Shown& shown = shown_[id];
  shown.window = std::make_unique<WidgetWindow>(widget, std::move(callbacks), *deps_.scheduler);
  shown.runner = std::make_unique<WidgetTimelineRunner>(
      *deps_.scheduler,
      [this, id](std::size_t index) {
        auto found = shown_.find(id);
        // Does nothing once the widget has been removed.
        if (found == shown_.end()) return;
        found->second.window->showEntry(found->second.timeline, index);
        if (onEntryShown_) onEntryShown_(id);
      },
      [this, id] { rebuild(id); });
  shown.window->show();
  // The window is shown first and gets its content when the worker answers.
  rebuild(id);
}

// Builds the widget's timeline on the worker; the answer replaces the running one.
void WidgetHost::rebuild(const std::string& id) {
  const WidgetInstance* widget = find(id);
  auto found = shown_.find(id);
  if (!widget || found == shown_.end()) return;
  // The worker gets its own copy, since the record can change on the main thread while the build
  // runs.
  const WidgetInstance copy = *widget;
  const Clock& clock = deps_.scheduler->clock();
  found->second.request = files_.run(
      this,
      [copy, &clock, suite = deps_.sharedSuite, load = deps_.loadSnapshot, websites = deps_.loadWebsites](std::stop_token) {
        Defaults* defaults = suite ? suite() : nullptr;
        WidgetTimeline built;
        // Without the shared suite, or without the value in it, no update is required.
        built.updateRequired = defaults && defaults->boolValue("updateRequired").value_or(false);
        switch (copy.kind) {
          case WidgetKind::aiSessions:
            built.timeline = SessionsTimelineProvider::timeline(copy.configuration, clock, defaults);
            break;
          case WidgetKind::aiLimits: built.timeline = UsageTimelineProvider::getTimeline(clock, load); break;
          case WidgetKind::websites: built.timeline = WebsitesTimelineProvider::getTimeline(clock, websites); break;
        }
        return built;
      },
      [this, id](WidgetTimeline built) {
        auto shown = shown_.find(id);
        // The widget may have been removed during the build; its answer is then dropped.
        if (shown == shown_.end()) return;
        // Stored before the runner starts, because the runner passes back only an index, which is
        // looked up in this timeline.
        shown->second.timeline = std::move(built);
        shown->second.runner->start(shown->second.timeline.dates(), shown->second.timeline.policy());
      });
}

void WidgetHost::reload(const std::string& kindName) {
  const auto kind = widgetKindFromName(kindName);
  // A name that matches no kind is ignored.
  if (!kind) return;
  for (const auto& widget : widgets_)
    if (widget.kind == *kind) rebuild(widget.id);
}

void WidgetHost::reloadAll() {
  for (const auto& widget : widgets_) rebuild(widget.id);
}

void WidgetHost::perform(const WidgetAction& action) {
  if (const auto* link = std::get_if<OpenLink>(&action)) {
    if (deps_.openLink) deps_.openLink(link->url);
    return;
  }
  // Buttons change files; they run on the worker in order, then every sessions widget is
  // rebuilt from the changed files, as after a button of the system's widgets.
  const Clock& clock = deps_.scheduler->clock();
  files_.run(
      this,
      [action, &clock, suite = deps_.sharedSuite](std::stop_token) {
        // The suite is fetched inside the worker, as Dependencies requires, and may be null here.
        if (const auto* page = std::get_if<ShowSessionsPageIntent>(&action)) page->perform(suite ? suite() : nullptr, clock.now());
        else if (const auto* dismiss = std::get_if<DismissSessionIntent>(&action)) dismiss->perform();
        else if (const auto* clear = std::get_if<ClearFinishedSessionsIntent>(&action)) clear->perform();
      },
      [this] { reload(std::string(kindName(WidgetKind::aiSessions))); });
}

void WidgetHost::addWidget(WidgetKind kind, WidgetFamily family) {
  WidgetInstance widget;
  widget.id = WidgetHostStore::newID(widgets_);
  widget.kind = kind;
  const auto families = supportedFamilies(kind);
  // An unsupported size falls back to the first supported one here, whereas setFamily() ignores
  // such a request.
  widget.family = std::find(families.begin(), families.end(), family) != families.end() ? family : families.front();
  // Clear of every widget already there, so none covers another.
  std::vector<QRect> taken;
  for (const WidgetInstance& other : widgets_) {
    // A widget without a stored position cannot be avoided and is left out.
    if (!other.position) continue;
    const WidgetSize size = widgetSize(other.family);
    taken.emplace_back(other.position->x, other.position->y, size.width, size.height);
  }
  const WidgetSize size = widgetSize(widget.family);
  // With a small widget at (16, 16) in a roomy work area, the next small one goes to (16, 202): 16
  // + 170 + a gap of 16.
  const QPoint corner = WidgetArrangement::freePlace(deps_.workArea(), taken, QSize(size.width, size.height));
  widget.position = WidgetPosition{corner.x(), corner.y()};
  // Has to precede place(), because rebuild() returns early when the id is not in widgets_.
  widgets_.push_back(widget);
  save();
  place(widget);
}

void WidgetHost::removeWidget(const std::string& which) {
  const std::string id = which;  // `which` may live in the list it is erased from
  std::erase_if(widgets_, [&](const WidgetInstance& w) { return w.id == id; });
  auto found = shown_.find(id);
  if (found != shown_.end()) {
    // Stopped before its entry is erased, so no further entry is shown in a window that is about
    // to go.
    found->second.runner->stop();
    // The window may be inside its own context menu: let it go once that returns.
    found->second.window.release()->deleteLater();
    shown_.erase(found);
  }
  save();
  quitIfIdle();
}

void WidgetHost::setFamily(const std::string& id, WidgetFamily family) {
  WidgetInstance* widget = find(id);
  if (!widget) return;
  const auto families = supportedFamilies(widget->kind);
  // Unsupported sizes leave the record, the file and the window untouched.
  if (std::find(families.begin(), families.end(), family) == families.end()) return;
  widget->family = family;
  save();
  if (auto* shown = window(id)) shown->setInstance(*widget);
  rebuild(id);
}

void WidgetHost::setProvider(const std::string& id, ProviderOption provider) {
  WidgetInstance* widget = find(id);
  if (!widget) return;
  widget->configuration.provider = provider;
  save();
  if (auto* shown = window(id)) shown->setInstance(*widget);
  rebuild(id);
}

void WidgetHost::setPosition(const std::string& id, WidgetPosition position) {
  WidgetInstance* widget = find(id);
  // An unchanged position returns early, which spares a file write when a move ends where it
  // began.
  if (!widget || widget->position == position) return;
  widget->position = position;
  save();
}

void WidgetHost::save() {
  // The worker writes a copy of the whole list as it stands now. Since the queue keeps its order,
  // the last save queued is the one that remains in the file.
  files_.run([file = deps_.storeFile, widgets = widgets_](std::stop_token) {
    try {
      WidgetHostStore::save(file, widgets);
    } catch (const std::exception& error) {
      // A failed write is logged and the in-memory list is kept; the next save tries again with
      // the full list.
      log().error(std::string("Could not save the widgets: ") + error.what());
    }
  });
}

void WidgetHost::showChooser() {
  // One chooser at a time: an open one is brought to the front, and a new one is made only after
  // the last was deleted on close.
  if (!chooser_) {
    WidgetChooser::Callbacks callbacks;
    callbacks.add = [this](WidgetKind kind, WidgetFamily family) { addWidget(kind, family); };
    // Passes true because the chooser is still visible during its own close event and would
    // otherwise keep the host running.
    callbacks.closed = [this] { quitIfIdle(true); };
    chooser_ = new WidgetChooser(std::move(callbacks), *deps_.scheduler);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
  }
  chooser_->show();
  chooser_->raise();
  chooser_->activateWindow();
}

void WidgetHost::quitIfIdle(bool chooserClosing) {
  // Goes on only when the list has loaded, no widget is left and the chooser is hidden or closing.
  if (!started_ || !widgets_.empty() || (!chooserClosing && chooser_ && chooser_->isVisible())) return;
  // Queued behind any save still waiting, so the host file is written before the host ends.
  files_.run(this, [](std::stop_token) {}, [this] {
    // Checked again after the wait, as a widget may have been added or the chooser reopened in the
    // meantime.
    if (widgets_.empty() && (!chooser_ || !chooser_->isVisible()) && deps_.quit) deps_.quit();
  });
}

}  // namespace vesk
