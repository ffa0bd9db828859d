#include "App/Settings/SettingsWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "App/Settings/AccountModel.h"
#include "App/Settings/SettingsTabs.h"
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
  QWidget* websites = deps_.makeWebsitesTab();
  const std::pair<QWidget*, const char*> pages[] = {
      {SettingsTabs::general(deps_), "gearshape"},     {SettingsTabs::menuBar(deps_), "menubar.rectangle"},
      {SettingsTabs::account(deps_), "person.crop.circle"}, {websites, "globe"},
      {SettingsTabs::notifications(deps_), "bell.badge"},   {SettingsTabs::about(deps_), "info.circle"},
  };
  for (std::size_t i = 0; i < std::size(pages); ++i)
    tabs->addTab(pages[i].first, symbol(QString::fromLatin1(pages[i].second)),
                 QString::fromStdString(localized(kTabTitles[i])));
  // The Account tab reloads the account each time it comes into view.
  QObject::connect(tabs, &QTabWidget::currentChanged, window, [account = deps_.account](int index) {
    if (index == kAccountTab && account->isSignedIn()) account->refresh();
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
