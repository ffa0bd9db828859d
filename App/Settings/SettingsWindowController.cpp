#include "App/Settings/SettingsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Defaults.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "PlatformUI/WindowPlacement.h"

namespace vesk {

SettingsWindowController::SettingsWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

SettingsWindowController::~SettingsWindowController() {
  if (window_ && window_->isVisible()) rememberOrigin();
  delete window_;
}

void SettingsWindowController::show() {
  if (!window_) window_ = makeWindow();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

QWidget* SettingsWindowController::makeWindow() {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                          Qt::WindowMinimizeButtonHint);
  window->setObjectName(QStringLiteral("VeskSettings"));
  window->setWindowTitle(QString::fromStdString(localized("Vesk Settings")));
  window->setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabs"));
  layout->addWidget(tabs);
  for (const auto& page : deps_.pages)
    tabs->addTab(page.make(), symbol(page.symbol), QString::fromStdString(localized(page.title)));
  // A tab may act each time it comes into view.
  QObject::connect(tabs, &QTabWidget::currentChanged, window, [this](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < deps_.pages.size() && deps_.pages[index].shown)
      deps_.pages[index].shown();
  });
  tabs->tabBar()->setFocus();
  WindowPlacement::restore(*window, deps_.defaults, kOriginKey, WindowPlacement::Kept::origin);
  window->installEventFilter(this);
  return window;
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Hide) rememberOrigin();
  return QObject::eventFilter(watched, event);
}

void SettingsWindowController::rememberOrigin() {
  WindowPlacement::remember(*window_, deps_.defaults, kOriginKey, WindowPlacement::Kept::origin);
}

}  // namespace vesk
