/*
 * Builds the overview from a title row that stays and a body that is thrown away and rebuilt.
 * Signals from the model, the website monitor and the update area lead to rebuild, which gathers a
 * State, asks sections() for the ordered list and turns it into widgets. sections() and
 * usageBlocks() hold the decisions and touch no widgets. While the popover is visible, each
 * rebuild schedules the next one, so that what depends on the time moves on. The refresh button
 * and its Spinner belong to the title row and outlive a rebuild.
 */
#include "App/OverviewPopover.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "App/ProviderSetupLinks.h"
#include "App/Updates/UpdateArea.h"
#include "App/Websites/WebsiteMonitor.h"
#include "App/Websites/WebsitesOverview.h"
#include "Core/Text/AppLocale.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "PlatformUI/MainThread.h"
#include "PlatformUI/Symbols.h"
#include "PlatformUI/WidgetSwap.h"
#include "Shared/Usage/ProviderUsageView.h"
#include "Shared/Usage/UsageFonts.h"
#include "Shared/Style/UsageStyle.h"

namespace vesk {
namespace {

// Returned without a parent; the layout it is added to gives it one.
QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return line;
}

QVBoxLayout* stack(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  // Stacks are nested here, and the style's default margins would add up at each level.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QColor foreground(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// The parent must not be null: its pixel ratio decides how sharp the pixmap is. The colour is
// drawn into the pixmap, so a theme change needs a new one.
QLabel* symbolLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(Symbols::tinted(name, QSize(size, size), parent->devicePixelRatioF(), colour));
  return label;
}

// The platform's empty-state panel: a large symbol over a title, centred in the full width.
QWidget* waitingPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("waitingForData"));
  auto* layout = stack(panel, 8);
  layout->setContentsMargins(0, 12, 0, 12);
  const QColor secondary = UsageStyle::color(UsageStyle::Tone::secondary, foreground(panel));
  layout->addWidget(symbolLabel(QStringLiteral("hourglass"), 32, secondary, panel), 0, Qt::AlignHCenter);
  auto* title = new QLabel(panel);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.15);
  title->setFont(font);
  UsageFonts::setText(title, localized("Waiting for data"), foreground(panel));
  layout->addWidget(title, 0, Qt::AlignHCenter);
  return panel;
}

// The "info.circle" line above the setup links, wrapped over as many lines as it needs.
QWidget* setupHint(const std::string& text) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("setupHint"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  const QColor secondary = UsageStyle::color(UsageStyle::Tone::secondary, foreground(row));
  // The symbol is as tall as one caption line and aligned to the top, so it stays beside the first
  // line when the text wraps.
  const int glyph = QFontMetrics(UsageFonts::smallCaption()).height();
  layout->addWidget(symbolLabel(QStringLiteral("info.circle"), glyph, secondary, row), 0, Qt::AlignTop);
  auto* label = new QLabel(row);
  label->setFont(UsageFonts::smallCaption());
  label->setWordWrap(true);
  UsageFonts::setText(label, text, secondary);
  layout->addWidget(label, 1);
  return row;
}

}  // namespace

// Turns the refresh symbol while a refresh runs; stops on the upright frame.
class OverviewPopover::Spinner {
 public:
  explicit Spinner(QToolButton* button) : button_(button) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(360.0);
    animation_.setDuration(1000);
    // -1 loops until stopped. 0 and 360 degrees draw the same frame, so the turn has no visible
    // jump between loops.
    animation_.setLoopCount(-1);
    // The animation is a member, so this connection ends with the Spinner and the captured `this`
    // is not called after it. The button as context ends it too.
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, button,
                     [this](const QVariant& angle) { draw(angle.toDouble()); });
    draw(0);
  }

  // Redraws the resting symbol, in the palette's colour (after a theme change).
  void redraw() {
    // A running animation needs no help: draw reads the palette for each frame, so the next one
    // has the new colour.
    if (animation_.state() != QAbstractAnimation::Running) draw(0);
  }

  void setRunning(bool running) {
    if (running == (animation_.state() == QAbstractAnimation::Running)) return;
    if (running) {
      animation_.start();
    } else {
      animation_.stop();
      // Stopping leaves the icon at the last angle drawn, so the upright frame is drawn
      // explicitly.
      draw(0);
    }
  }

 private:
  void draw(double angle) {
    const qreal ratio = button_->devicePixelRatioF();
    const QSize size(16, 16);
    const QPixmap symbol = Symbols::tinted(QStringLiteral("arrow.clockwise"), size, ratio, foreground(button_));
    if (symbol.isNull()) {
      // Without the symbol the button shows a text arrow, which does not turn.
      button_->setText(QStringLiteral("\u27F3"));
      return;
    }
    QPixmap turned(symbol.size());
    // With the ratio set, the painter works in logical units: the centre is at (8, 8) on any
    // screen, whatever the pixmap's pixel size.
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the centre to the origin, turns, and moves back; a bare rotate would swing the symbol
    // around its top left corner.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(angle);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    painter.drawPixmap(0, 0, symbol);
    painter.end();
    button_->setIcon(QIcon(turned));
  }

  QToolButton* button_;
  QVariantAnimation animation_;
};

// Decides what shows and in which order, from the state alone. A required update leaves nothing
// but itself between the title and the buttons. Otherwise exactly one of usage, noAgents and
// waitingForData appears, with usage winning. For example, an available update with usage and
// websites gives title, updateAvailable, usage, websites, appButtons.
std::vector<OverviewPopover::Section> OverviewPopover::sections(const State& state) {
  if (state.update == UpdateDecision::Kind::required) return {Section::title, Section::updateRequired, Section::appButtons};
  std::vector<Section> result{Section::title};
  if (state.update == UpdateDecision::Kind::available) result.push_back(Section::updateAvailable);
  if (state.whatsNew) result.push_back(Section::whatsNew);
  result.push_back(state.hasUsage   ? Section::usage
                   : state.noAgents ? Section::noAgents
                                    : Section::waitingForData);
  if (state.showsWebsites) result.push_back(Section::websites);
  // Has to come before appButtons: rebuild only notes this section in a flag, which the footer
  // reads when it is built.
  if (state.tracksSessions && state.codexHooksNeedApproval) result.push_back(Section::codexHooksHint);
  result.push_back(Section::appButtons);
  return result;
}

// Gives one block per provider, in the snapshot's order. usageSection pairs blocks and providers
// by index, so leaving a provider out here would put hints and links under the wrong one.
std::vector<OverviewPopover::UsageBlock> OverviewPopover::usageBlocks(const UsageSnapshot& snapshot) {
  std::vector<UsageBlock> blocks;
  for (const auto& usage : snapshot.providers) {
    // Claude's setup links lead nowhere for Codex: its hint says what to run.
    const bool linked = usage.setup && *usage.setup != ProviderSetup::codexSignedOut;
    UsageBlock block{usage.provider, std::nullopt, linked ? usage.setup : std::nullopt};
    // The text hint is added for a provider that has usage windows as well as a setup problem. One
    // without windows gets no hint from here but keeps its links.
    if (usage.setup && !usage.windows.empty()) block.setupHint = message(*usage.setup);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// scheduler_ is taken from deps_ and not from the moved argument, so deps_ must be declared first,
// and its scheduler must not be null. The title row and its divider are made here once; rebuild
// works below them.
OverviewPopover::OverviewPopover(OverviewModel& model, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), model_(model), deps_(std::move(dependencies)), scheduler_(*deps_.scheduler) {
  setObjectName(QStringLiteral("VeskOverview"));
  setWindowTitle(QStringLiteral("Vesk"));
  setFixedWidth(kWidth);
  column_ = stack(this, 12);
  column_->setContentsMargins(14, 14, 14, 14);
  column_->addWidget(titleRow());
  column_->addWidget(divider());
  rebuild();
  connect(&model_, &OverviewModel::refreshingChanged, this, &OverviewPopover::showRefreshing);
  // Queued, because rebuild retires widgets: it runs after the code that emitted the signal has
  // returned. Showing the refresh state changes the title row alone and needs no such delay.
  for (auto signal : {&OverviewModel::snapshotChanged, &OverviewModel::agentStateChanged,
                      &OverviewModel::updateStateChanged})
    connect(&model_, signal, this, &OverviewPopover::rebuild, Qt::QueuedConnection);
}

// Defined after Spinner, since std::unique_ptr needs the complete type to delete it.
OverviewPopover::~OverviewPopover() = default;

QWidget* OverviewPopover::titleRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  QFont headline = row->font();
  headline.setBold(true);
  sparkles_ = symbolLabel(QStringLiteral("sparkles"), QFontMetrics(headline).height(), foreground(row), row);
  layout->addWidget(sparkles_);
  auto* title = new QLabel(QStringLiteral("Vesk"), row);
  title->setFont(headline);
  layout->addWidget(title);
  layout->addStretch(1);
  refresh_ = new QToolButton(row);
  refresh_->setObjectName(QStringLiteral("refresh"));
  refresh_->setAutoRaise(true);  // borderless
  refresh_->setIconSize(QSize(16, 16));
  refresh_->setToolTip(localizedText("Refresh"));
  refresh_->setAccessibleName(localizedText("Refresh"));
  spinner_ = std::make_unique<Spinner>(refresh_);
  // The click returns at once; the refresh reports back through the model's signals.
  connect(refresh_, &QToolButton::clicked, this, [model = &model_] {
    MainThread::post(model, [model] { model->refresh(); });
  });
  layout->addWidget(refresh_);
  // Picks up a refresh that was already running when the popover was built.
  showRefreshing();
  return row;
}

void OverviewPopover::showRefreshing() {
  const bool refreshing = model_.isRefreshing();
  refresh_->setEnabled(!refreshing);
  spinner_->setRunning(refreshing);
}

void OverviewPopover::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (websites_) websites_->refresh();
  // Qt already counts the widget as visible during its show event, so this rebuild also schedules
  // the first redraw.
  rebuild();  // the usage is drawn for the moment it is shown
}

void OverviewPopover::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change can arrive while the constructor runs. spinner_ is set after sparkles_ and
  // column_, so testing it covers them as well.
  if (event->type() != QEvent::PaletteChange || !spinner_) return;
  // The symbols are drawn in the palette's colours: draw them again for a new theme.
  const int size = sparkles_->pixmap().deviceIndependentSize().toSize().height();
  sparkles_->setPixmap(Symbols::tinted(QStringLiteral("sparkles"), QSize(size, size), devicePixelRatioF(), foreground(this)));
  spinner_->redraw();
  rebuild();
}

void OverviewPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  redraw_.reset();
}

// Replaces everything below the title row, so no pointer to a widget in the body may be kept
// across a call. The order matters: the state is read, the sections are built, the body joins the
// column, the next redraw is scheduled, and the height is fitted last.
void OverviewPopover::rebuild() {
  WidgetSwap::retire(*column_, body_);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("body"));
  auto* layout = stack(body_, 12);
  const auto& snapshot = model_.snapshot();
  // No snapshot means still waiting, while a snapshot with no providers means no agents. Websites
  // and update news stay off until setWebsiteMonitor and setUpdateArea have supplied their
  // sources.
  const State state{model_.updateState(), snapshot && !snapshot->providers.empty(), model_.tracksSessions(),
                    model_.codexHooksNeedApproval(), websites_ && WebsitesOverview::isShown(*websites_),
                    updates_ && updates_->showsWhatsNew(), snapshot && snapshot->providers.empty()};
  bool hooksWarning = false;
  for (Section section : sections(state)) {
    switch (section) {
      case Section::title:
        break;  // the title row stays
      case Section::updateRequired:
        if (updates_) layout->addWidget(updates_->makeRequiredView());
        layout->addWidget(divider());
        break;
      case Section::updateAvailable:
      case Section::whatsNew:
        // Without an update area, or when it returns no banner, the divider is left out too, so no
        // stray line remains.
        if (QWidget* banner = !updates_                              ? nullptr
                              : section == Section::updateAvailable ? updates_->makeBanner()
                                                                    : updates_->makeWhatsNewBanner()) {
          layout->addWidget(banner);
          layout->addWidget(divider());
        }
        break;
      case Section::usage:
      case Section::waitingForData:
        layout->addWidget(usageSection(snapshot));
        layout->addWidget(divider());
        break;
      case Section::noAgents:
        layout->addWidget(noAgentsPanel());
        layout->addWidget(divider());
        break;
      case Section::websites:
        layout->addWidget(new WebsitesOverview(*websites_, scheduler_.clock().now(), AppLocale::current()));
        layout->addWidget(divider());
        break;
      case Section::codexHooksHint:
        // Adds no widget itself; the footer places the warning above its buttons.
        hooksWarning = true;
        break;
      case Section::appButtons:
        layout->addWidget(footer(hooksWarning));
        break;
    }
  }
  column_->addWidget(body_);
  body_->setVisible(true);  // counted by the size hint now, not once the layout shows it
  // The previous schedule is released first, so a burst of signals does not leave several redraws
  // held. A hidden popover schedules none.
  redraw_.reset();
  if (isVisible()) redraw_ = scheduler_.schedule(kUsageRedraw, std::chrono::seconds(1), [this] { rebuild(); });
  fitHeight();
  // Labels that wrap only know their height once polished and shown: fit again after that.
  MainThread::post(this, [this] { fitHeight(); });
}

// The monitor must not be null, and each call adds connections. The constructor has already built
// a body without websites, hence the rebuild at the end.
void OverviewPopover::setWebsiteMonitor(WebsiteMonitor* monitor) {
  websites_ = monitor;
  for (auto signal : {&WebsiteMonitor::sitesChanged, &WebsiteMonitor::statesChanged})
    connect(monitor, signal, this, &OverviewPopover::rebuild, Qt::QueuedConnection);
  connect(&monitor->cloud(), &WebsiteCloud::accountChanged, this, &OverviewPopover::rebuild, Qt::QueuedConnection);
  rebuild();
}

void OverviewPopover::setUpdateArea(UpdateArea* area) {
  updates_ = area;
  connect(area, &UpdateArea::changed, this, &OverviewPopover::rebuild, Qt::QueuedConnection);
  rebuild();
}

QSize OverviewPopover::sizeHint() const {
  // Without a wrapping label (no usage yet) the column has no height-for-width, and
  // heightForWidth answers -1: the column's own hint holds then.
  const int height = hasHeightForWidth() ? heightForWidth(kWidth) : column_->sizeHint().height();
  // The column's minimum is the floor: a computed height of 300 with a minimum of 340 gives 340,
  // so the content is not squeezed.
  return {kWidth, std::max(height, column_->minimumSize().height())};
}

QSize OverviewPopover::minimumSizeHint() const { return sizeHint(); }

void OverviewPopover::fitHeight() {
  // Lays out the new body at once, so the size hint read below belongs to it and not to the
  // retired one.
  column_->activate();
  updateGeometry();
  // As a window of its own the popover resizes itself; inside another window, that window has to
  // adapt.
  if (window() == this) {
    resize(sizeHint());
  } else {
    window()->adjustSize();
  }
}

QWidget* OverviewPopover::usageSection(const std::optional<UsageSnapshot>& snapshot) {
  // From rebuild this means there is no snapshot yet: sections() sends an empty provider list to
  // noAgents.
  if (!snapshot || snapshot->providers.empty()) return waitingPanel();
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("usage"));
  auto* blocks = stack(section, 14);
  // Read once, so all providers are drawn for the same moment.
  const Dates::Date now = scheduler_.clock().now();
  // Numbers and dates in the language the texts are in.
  const std::string locale = AppLocale::current();
  const auto shown = usageBlocks(*snapshot);
  for (size_t i = 0; i < shown.size(); ++i) {
    auto* block = new QWidget(section);
    block->setObjectName(QStringLiteral("provider.") + QString::fromUtf8(rawValue(shown[i].provider).data()));
    auto* layout = stack(block, 6);
    layout->addWidget(new ProviderUsageView(snapshot->providers[i], now,
                                            {.isCompact = false, .showsTransientErrors = true, .locale = locale},
                                            block));
    if (shown[i].setupHint) layout->addWidget(setupHint(*shown[i].setupHint));
    if (shown[i].setupLinks) {
      auto* links = new ProviderSetupLinks(*shown[i].setupLinks, deps_.claudeLinks, deps_.setupLinks, block);
      links->setObjectName(QStringLiteral("setupLinks"));
      layout->addWidget(links);
    }
    blocks->addWidget(block);
  }
  return section;
}

// Claude Code gets a hint with setup links and Codex a hint alone, in line with usageBlocks, which
// gives a signed-out Codex no links.
QWidget* OverviewPopover::noAgentsPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("noAgents"));
  auto* layout = stack(panel, 8);
  auto* title = new QLabel(panel);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  title->setWordWrap(true);
  UsageFonts::setText(title, localized("Neither Claude Code nor Codex is installed"), foreground(panel));
  layout->addWidget(title);
  layout->addWidget(setupHint(message(ProviderSetup::claudeCodeMissing)));
  auto* links = new ProviderSetupLinks(ProviderSetup::claudeCodeMissing, deps_.claudeLinks, deps_.setupLinks, panel);
  links->setObjectName(QStringLiteral("setupLinks"));
  layout->addWidget(links);
  layout->addWidget(setupHint(noCodexHint()));
  return panel;
}

std::string OverviewPopover::noCodexHint() {
  return localized("Codex limits come from Codex. Install it (npm install -g @openai/codex) and run codex login once.");
}

// Built anew with each body, so the buttons and their shortcuts are replaced along with it.
QWidget* OverviewPopover::footer(bool showsHooksWarning) {
  auto* footer = new QWidget;
  auto* layout = stack(footer, 6);
  if (showsHooksWarning) {
    auto* warning = new QLabel(footer);
    warning->setObjectName(QStringLiteral("codexHooksHint"));
    warning->setFont(UsageFonts::smallCaption());
    warning->setWordWrap(true);
    UsageFonts::setText(warning,
                        localized("Codex hooks need approval: run codex, type /hooks and trust the vesk-hook entries, "
                                  "then restart the Codex app."),
                        UsageStyle::color(UsageStyle::Tone::orange, foreground(footer)));
    layout->addWidget(warning);
  }
  auto* row = new QHBoxLayout;
  auto* settings = new QPushButton(localizedText("Settings…"), footer);
  settings->setIcon(QIcon(Symbols::tinted(QStringLiteral("gearshape"), QSize(14, 14), footer->devicePixelRatioF(),
                                          footer->palette().color(QPalette::ButtonText))));
  settings->setIconSize(QSize(14, 14));
  settings->setObjectName(QStringLiteral("settings"));
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  // Without a handler the button stays visible but disabled, which turns off its shortcut as well.
  settings->setEnabled(static_cast<bool>(deps_.openSettings));
  connect(settings, &QPushButton::clicked, this, [this] { if (deps_.openSettings) deps_.openSettings(); });
  auto* quit = new QPushButton(localizedText("Quit"), footer);
  quit->setObjectName(QStringLiteral("quit"));
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  connect(quit, &QPushButton::clicked, this, [this] { deps_.quit(); });
  for (auto* button : {settings, quit}) button->setFont(UsageFonts::caption());  // small controls
  // Quit has no icon and could come out lower than Settings. The height is read after the fonts
  // are set, because the font changes the size hint.
  quit->setMinimumHeight(settings->sizeHint().height());
  row->addWidget(settings);
  row->addStretch(1);
  row->addWidget(quit);
  layout->addLayout(row);
  return footer;
}

}  // namespace vesk
