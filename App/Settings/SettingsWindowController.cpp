/*
 * Builds the settings tabs once, on the first show(), and gives them to a KeptWindow that later
 * calls show again. Tab changes come back as an index into deps_.pages, so the order of tabs and
 * pages must stay the same.
 */
#include "App/Settings/SettingsWindowController.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/StringTable.h"
#include "PlatformUI/KeptWindow.h"
#include "PlatformUI/Symbols.h"

namespace vesk {

SettingsWindowController::SettingsWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

SettingsWindowController::~SettingsWindowController() = default;

QWidget* SettingsWindowController::window() const { return window_ ? window_->window() : nullptr; }

void SettingsWindowController::show() {
  if (!window_) makeWindow();
  window_->show();
}

void SettingsWindowController::makeWindow() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabs"));
  layout->addWidget(tabs);
  // Adding the first tab makes it current at once. The handler below is connected after this loop,
  // so that first change does not call the page's shown.
  for (const auto& page : deps_.pages)
    tabs->addTab(page.make(), symbol(page.symbol), QString::fromStdString(localized(page.title)));
  // A tab may act each time it comes into view.
  QObject::connect(tabs, &QTabWidget::currentChanged, content, [this](int index) {
    // Qt reports -1 when no tab is current, and shown may be empty.
    if (index >= 0 && static_cast<std::size_t>(index) < deps_.pages.size() && deps_.pages[index].shown)
      deps_.pages[index].shown();
  });
  window_ = std::make_unique<KeptWindow>(content, QStringLiteral("VeskSettings"),
                                         QString::fromStdString(localized("Vesk Settings")),
                                         KeptWindow::Frame{kOriginKey, {kWidth, kHeight}, {}, false}, deps_.defaults);
  tabs->tabBar()->setFocus();
}

}  // namespace vesk
