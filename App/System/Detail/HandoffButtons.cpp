/*
 * Offers to pass the current measurements to an AI helper, either as a new agent session or as
 * clipboard text for a web chat. set() stores the latest reading, insights and processes and
 * rebuilds the button row only when the set of startable agents changes. A click on a button leads
 * to handOff() or ask(), and both build their text through prompt() from the stored values at that
 * moment, so the buttons never carry stale data. The row stays empty until the first set() or
 * setCanStart().
 */
#include "App/System/Detail/HandoffButtons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "App/Agents/AgentLauncher.h"
#include "Shared/Style/DetailStyle.h"
#include "Core/Agents/SessionLink.h"
#include "Core/System/MetricFormat.h"
#include "Core/Text/LocaleFormat.h"
#include "Platform/Log.h"
#include "Platform/OSRelease.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Workspace.h"
#include "Shared/Usage/ProviderLogo.h"

namespace vesk {
namespace {

constexpr int kLogoSide = 22;

// The button is returned without a parent; adding it to the row's layout hands it to row_. It
// shows only an icon, so the title has to serve as both tooltip and accessible name.
QToolButton* logoButton(Provider provider, const QString& title, std::function<void()> action) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  // Drawn at the device ratio of the primary screen, so the full-colour logo stays sharp.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  button->setIcon(QIcon(QPixmap::fromImage(ProviderLogo::image(provider, true, kLogoSide, Qt::black, ratio))));
  button->setIconSize(QSize(kLogoSide, kLogoSide));
  button->setToolTip(title);
  button->setAccessibleName(title);
  // The button is also the context object, so the connection and the stored action go away with it
  // when rebuild() deletes it.
  QObject::connect(button, &QToolButton::clicked, button, std::move(action));
  return button;
}

}  // namespace

namespace HandoffSummary {

// Each group missing from the reading is skipped, so the result may be empty. The order is fixed:
// CPU, GPU, RAM, disk, network, temperature.
std::vector<std::string> lines(const SystemReading& reading, const std::string& locale) {
  std::vector<std::string> result;
  if (reading.cpu) {
    // User and system shares are added and capped at 1: 0.7 + 0.35 is reported as 100 %, not 105
    // %.
    result.push_back("CPU: " + MetricFormat::percent(std::min(reading.cpu->user + reading.cpu->system, 1.0), locale));
  }
  if (reading.gpuDetail) result.push_back("GPU: " + MetricFormat::percent(reading.gpuDetail->device, locale));
  if (reading.memory) {
    const auto& m = *reading.memory;
    uint64_t used = m.app;
    // Adds with saturation: a part larger than the room left below UINT64_MAX pins the sum there,
    // where plain unsigned addition would wrap round to a small number.
    for (uint64_t part : {m.wired, m.compressed}) used = part > UINT64_MAX - used ? UINT64_MAX : used + part;
    result.push_back("RAM: " + MetricFormat::memoryBytes(used, locale) + " / " + MetricFormat::memoryBytes(m.total, locale) +
                     ", swap " + MetricFormat::memoryBytes(m.swapUsed, locale));
  }
  if (reading.disk) {
    result.push_back("Disk: " + MetricFormat::fileBytes(reading.disk->available, locale) + " free / " +
                     MetricFormat::fileBytes(reading.disk->total, locale));
  }
  if (reading.network) {
    // A rate that is not finite is written as an en dash, so the line keeps both arrows.
    auto rate = [&](double value) { return std::isfinite(value) ? MetricFormat::rate(value, locale) : "\u2013"; };
    result.push_back("Network: \u2193 " + rate(reading.network->inRate) + " \u2191 " + rate(reading.network->outRate));
  }
  // Both the temperature group and its CPU value are optional, so both are tested before the value
  // is read.
  if (reading.temperatures && reading.temperatures->cpu) {
    result.push_back("CPU temperature: " + MetricFormat::celsius(*reading.temperatures->cpu, locale));
  }
  return result;
}

}  // namespace HandoffSummary

// canStart_ copies the launcher pointer out of dependencies_, not out of the parameter, which has
// already been moved from. This relies on dependencies_ being declared before canStart_ in the
// class. row_ starts without a parent and gets one when it is added to the stack.
HandoffButtons::HandoffButtons(SystemMetric metric, Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      metric_(metric),
      dependencies_(std::move(dependencies)),
      canStart_([agents = dependencies_.agents](Provider provider) { return agents->canStartSession(provider); }),
      row_(new QWidget) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 2, 0, 0);
  stack->setSpacing(4);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  stack->addWidget(row_);
  note_ = DetailStyle::plainLabel({}, DetailStyle::caption2(), DetailStyle::tertiary(palette()), true);
  stack->addWidget(note_);
}

// The fixed order matters: set() compares this list with the previous one, so a difference means
// that an agent came or went. An empty list switches the row to the web chats.
std::vector<Provider> HandoffButtons::providers(const CanStart& canStart) {
  std::vector<Provider> result;
  for (Provider provider : {Provider::claude, Provider::codex}) {
    if (canStart(provider)) result.push_back(provider);
  }
  return result;
}

QString HandoffButtons::title(Provider provider) {
  return DetailText::tr(provider == Provider::claude ? "Solve with Claude" : "Solve with Codex");
}

QString HandoffButtons::title(WebChat chat) {
  return DetailText::tr(chat == WebChat::claude ? "Ask Claude on the web" : "Ask ChatGPT on the web");
}

QString HandoffButtons::caption(bool agents) { return DetailText::tr(agents ? "Solve with" : "Ask AI on the web"); }

QString HandoffButtons::note(bool agents) {
  return DetailText::tr(agents ? "Opens a new session with these values and process names; the agent asks before "
                                 "changing anything."
                               : "Copies these values and process names to the clipboard and opens the chat in your "
                                 "browser; paste them with Ctrl+V.");
}

std::string HandoffButtons::machineText(const HardwareInfo& hardware, const std::string& operatingSystem) {
  return hardware.chip + ", " + operatingSystem;
}

// Called with every new set of values. Replacing buttons on each call would delete one the user
// may be pressing, so the row is left alone while the offer is unchanged.
void HandoffButtons::set(const DetailInputs& inputs, std::vector<Insight> insights, std::vector<ProcessUsage> processes) {
  inputs_ = inputs;
  insights_ = std::move(insights);
  processes_ = std::move(processes);
  auto offered = providers(canStart_);
  // built_ covers the first call: with no agents the new list equals the initially empty offered_,
  // and the web chat buttons would otherwise never appear.
  if (!built_ || offered != offered_) {
    offered_ = std::move(offered);
    rebuild();
  }
}

void HandoffButtons::setCanStart(CanStart canStart) {
  canStart_ = std::move(canStart);
  offered_ = providers(canStart_);
  rebuild();
}

void HandoffButtons::rebuild() {
  built_ = true;
  // Only direct children are listed, because deleting a widget also deletes its own children; a
  // recursive list would then hold dangling pointers.
  for (auto* child : row_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  // Deleting the widgets leaves the stretch from the last build in the layout. It is taken out
  // too, or one more would pile up with each rebuild.
  auto* row = static_cast<QHBoxLayout*>(row_->layout());
  while (row->count() > 0) delete row->takeAt(0);
  const bool agents = !offered_.empty();
  row->addWidget(DetailStyle::plainLabel(caption(agents), DetailStyle::callout(), DetailStyle::secondary(palette()), false));
  if (agents) {
    for (Provider provider : offered_) {
      // The action captures the provider but no prompt text; handOff() reads the stored values
      // when the click comes.
      row->addWidget(logoButton(provider, title(provider), [this, provider] { handOff(provider); }));
    }
  } else {
    for (WebChat chat : kAllWebChats) {
      const Provider logoOf = chat == WebChat::claude ? Provider::claude : Provider::codex;
      row->addWidget(logoButton(logoOf, title(chat), [this, chat] { ask(chat); }));
    }
  }
  row->addStretch(1);
  static_cast<QLabel*>(note_)->setText(note(agents));
}

// Of each process only the name goes into the prompt, and of each insight only title and detail.
std::string HandoffButtons::prompt(AgentHandoffPrompt::Audience audience) const {
  std::vector<AgentHandoffPrompt::Finding> findings;
  for (const auto& insight : insights_) findings.push_back({insight.title, insight.detail});
  std::vector<std::string> names;
  for (const auto& process : processes_) names.push_back(process.name);
  return AgentHandoffPrompt::make(metric_, HandoffSummary::lines(inputs_.reading, inputs_.locale), findings, names,
                                  machineText(inputs_.hardware, dependencies_.osRelease->name()), audience);
}

void HandoffButtons::handOff(Provider provider) const {
  auto link = SessionLink::newSessionURL(provider, prompt(AgentHandoffPrompt::Audience::agent));
  // Without a link there is nothing to open, and the click ends silently.
  if (!link) return;
  dependencies_.agents->openAfterActivatingApp(*link, AgentLauncher::linkDelay(provider));
}

void HandoffButtons::ask(WebChat chat) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  // The text is on the clipboard before the page is opened, so the failure message below can tell
  // the user to paste it by hand.
  clipboard->setText(QString::fromStdString(prompt(AgentHandoffPrompt::Audience::web)));
  const Url page = webChatURL(chat);
  const auto opened = dependencies_.workspace->open(QUrl(QString::fromStdString(page.toString())));
  if (opened) return;
  Log("app").error("Opening the web chat failed: " + opened.message.toStdString());
  // The callback is optional; calling an empty std::function would throw. The log entry above is
  // written either way.
  if (!dependencies_.reportFailure) return;
  const std::string name = chat == WebChat::claude ? "Claude" : "ChatGPT";
  dependencies_.reportFailure(
      name + " did not open",
      LocaleFormat::fill(localized("No browser on this computer opens web links. The values are on the clipboard: "
                                   "paste them into %@ in a browser."),
                         {page.host.value_or("")}));
}

}  // namespace vesk
